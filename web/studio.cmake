# The authors' studio: the tools' layers and src/studio compiled to two more
# WebAssembly modules (the player's page stays small), one the page runs
# for compile, check, map and play, one a Web Worker runs for the solver;
# web/studio/*.js bundled with esbuild, CodeMirror and the rest from
# web/node_modules. Installed with the page's files (component web).

# toml++ is header-only: its own folder on the include path, never the
# whole of /usr/include, whose C library headers are not Emscripten's.
set(TOML_HEADERS /usr/include CACHE PATH "the folder that holds toml++/toml.h")
if(NOT EXISTS ${TOML_HEADERS}/toml++/toml.h)
  message(FATAL_ERROR "the studio needs toml++ (Debian's libtomlplusplus-dev)")
endif()
set(toml_only ${CMAKE_BINARY_DIR}/toml-headers)
file(MAKE_DIRECTORY ${toml_only})
file(CREATE_LINK ${TOML_HEADERS}/toml++ ${toml_only}/toml++ SYMBOLIC)
target_include_directories(source SYSTEM PRIVATE ${toml_only})
# A WebAssembly size_t has 32 bits: the solver's 64-bit counts narrow to
# it, and stay below its state limit, which the studio sets far lower.
foreach(layer source checks search analysis testing)
  target_compile_options(${layer} PRIVATE -Wno-shorten-64-to-32
    "SHELL:-include ${PROJECT_SOURCE_DIR}/web/studio/libcxx_compat.hpp")
endforeach()

# Two modules from the one main.cpp, each exporting its own functions: the
# page's (compile, check, map, decompile, the starter game, play) is loaded
# with the first view; the searches' (the proof of every state, which
# answers Prove, the chart and generated tests, and the test threads, which
# may be many) only by the Worker. Memory grows as a search's states do.
function(studio_module target output export_name)
  list(JOIN ARGN "," functions)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/src/studio/main.cpp)
  target_link_libraries(${target} PRIVATE studio)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output}
    SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/studio)
  target_link_options(${target} PRIVATE
    -Oz
    -sENVIRONMENT=web,worker
    -sMODULARIZE
    -sEXPORT_NAME=${export_name}
    -sALLOW_MEMORY_GROWTH
    -sINITIAL_MEMORY=32MB
    -sMAXIMUM_MEMORY=2GB
    -sTOTAL_STACK=1MB
    -sFORCE_FILESYSTEM
    -sEXPORTED_FUNCTIONS=${functions},_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,allocateUTF8
    --no-entry)
endfunction()
studio_module(tamblewick_studio tamblewick-studio createStudioEngine
  _studio_compile _studio_decompile _studio_new_game _studio_preview _studio_play _studio_screen_glyphs
  _studio_screen_colours)
studio_module(tamblewick_studio_search tamblewick-studio-search createStudioSearch
  _studio_prove _studio_tests)

# The page's script: CodeMirror, fflate and the demo's source bundled in;
# Graphviz split off into a chunk loaded when the map is first shown.
set(web_dir ${PROJECT_SOURCE_DIR}/web)
find_program(STUDIO_NPM npm REQUIRED)
add_custom_command(OUTPUT ${web_dir}/node_modules/.package-lock.json
  COMMAND ${STUDIO_NPM} ci --no-audit --no-fund --loglevel=error
  DEPENDS ${web_dir}/package-lock.json
  WORKING_DIRECTORY ${web_dir}
  COMMENT "Installing the pages' npm packages (npm ci)"
  VERBATIM)
file(GLOB studio_scripts CONFIGURE_DEPENDS ${web_dir}/studio/*.js)
set(studio_bundle ${CMAKE_BINARY_DIR}/studio/bundle)
add_custom_command(OUTPUT ${studio_bundle}/studio.js
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${studio_bundle}
  COMMAND ${web_dir}/node_modules/.bin/esbuild ${web_dir}/studio/studio.js --bundle
          --format=esm --splitting --minify --target=es2022 --loader:.toml=text --loader:.md=text
          --chunk-names=chunk-[hash] --outdir=${studio_bundle}
  DEPENDS ${studio_scripts} ${web_dir}/single_file_html.mjs ${web_dir}/node_modules/.package-lock.json
          ${PROJECT_SOURCE_DIR}/games/demo/demo.toml ${PROJECT_SOURCE_DIR}/docs/source-format.md
  VERBATIM)
add_custom_target(studio_bundle ALL DEPENDS ${studio_bundle}/studio.js)

install(FILES ${CMAKE_BINARY_DIR}/studio/tamblewick-studio.js
  ${CMAKE_BINARY_DIR}/studio/tamblewick-studio.wasm
  ${CMAKE_BINARY_DIR}/studio/tamblewick-studio-search.js
  ${CMAKE_BINARY_DIR}/studio/tamblewick-studio-search.wasm
  ${web_dir}/studio/studio.html ${web_dir}/studio/studio.css ${web_dir}/studio/solve_worker.js
  ${web_dir}/studio/compile_worker.js
  DESTINATION . COMPONENT web)
install(DIRECTORY ${studio_bundle}/ DESTINATION studio COMPONENT web)
