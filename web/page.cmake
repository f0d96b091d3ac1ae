# The browser page: the engine and src/web compiled to one script and one
# WebAssembly module, web/page.js bundled into that script. Asyncify lets
# the run wait for a key as it does in a terminal while the browser goes
# on with its events. `cmake --install BUILD --component web --prefix DIR`
# puts the page's files in DIR.
set(page_script ${PROJECT_SOURCE_DIR}/web/page.js)
add_executable(tamblewick_page ${PROJECT_SOURCE_DIR}/src/web/main.cpp)
target_link_libraries(tamblewick_page PRIVATE web)
set_target_properties(tamblewick_page PROPERTIES
  OUTPUT_NAME tamblewick
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS ${page_script})
target_link_options(tamblewick_page PRIVATE
  -sENVIRONMENT=web
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=16384
  -sINITIAL_MEMORY=16MB
  --pre-js ${page_script})

install(FILES ${CMAKE_BINARY_DIR}/tamblewick.js ${CMAKE_BINARY_DIR}/tamblewick.wasm
  ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/style.css
  DESTINATION . COMPONENT web)

# Every game shipped with the runner, and games/index.json naming each with
# its title: the first line of its source's header comment up to a colon
# ("# Gull Rock Light: the demo adventure."), or else its file name; its
# line for the Games list; and whether it is the one for newcomers.
file(GLOB page_games CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/games/*.QAV)
set(games_index "")
foreach(game IN LISTS page_games)
  get_filename_component(file ${game} NAME)
  get_filename_component(stem ${game} NAME_WE)
  string(TOLOWER ${stem} folder)
  set(title ${stem})
  set(line "")
  set(newcomer false)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/games/${folder}/*.toml)
  if(sources)
    list(GET sources 0 source)
    file(STRINGS ${source} header LIMIT_COUNT 30)
    list(GET header 0 first)
    if(first MATCHES "^# *([^:]+):")
      string(STRIP "${CMAKE_MATCH_1}" title)
    endif()
    # "# Games list: LINE" says what the game is and how long, for the
    # page's Games list; "(newcomers)" marks the one to start with.
    foreach(comment IN LISTS header)
      if(comment MATCHES "^# Games list( \\(newcomers\\))?: (.+)$")
        string(STRIP "${CMAKE_MATCH_2}" line)
        if(CMAKE_MATCH_1)
          set(newcomer true)
        endif()
      endif()
    endforeach()
  endif()
  foreach(text title line)
    string(REPLACE "\\" "\\\\" ${text} "${${text}}")
    string(REPLACE "\"" "\\\"" ${text} "${${text}}")
  endforeach()
  if(games_index)
    string(APPEND games_index ",\n")
  endif()
  string(APPEND games_index
         "  {\"file\": \"${file}\", \"title\": \"${title}\", \"line\": \"${line}\", \"newcomer\": ${newcomer}}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/games-index.json "[\n${games_index}\n]\n")
install(FILES ${page_games} DESTINATION games COMPONENT web)
install(FILES ${CMAKE_BINARY_DIR}/games-index.json DESTINATION games RENAME index.json
  COMPONENT web)

# The font: the screen's glyphs cut from Debian's DejaVu Sans Mono, with
# the font's licence beside it. Debian's own Python has the font tools.
find_program(PAGE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(dejavu /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/cp437.woff2
  COMMAND ${PAGE_PYTHON} ${PROJECT_SOURCE_DIR}/web/make_font.py
          ${PROJECT_SOURCE_DIR}/src/console/cp437.cpp ${dejavu} ${CMAKE_BINARY_DIR}/cp437.woff2
  DEPENDS ${PROJECT_SOURCE_DIR}/web/make_font.py ${PROJECT_SOURCE_DIR}/src/console/cp437.cpp
  VERBATIM)
add_custom_target(page_font ALL DEPENDS ${CMAKE_BINARY_DIR}/cp437.woff2)
install(FILES ${CMAKE_BINARY_DIR}/cp437.woff2 DESTINATION . COMPONENT web)
install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION . RENAME font-licence.txt
  COMPONENT web)
