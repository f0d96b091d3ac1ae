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
install(FILES ${PROJECT_SOURCE_DIR}/games/DEMO.QAV DESTINATION games COMPONENT web)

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
