# Installs the program as a Unix program is installed: the runner in bin/,
# its manual pages, the games with their sources and tests, and the README
# and licence beside them.
include(GNUInstallDirs)

set(TAMBLEWICK_GAMES_DIR ${CMAKE_INSTALL_DATADIR}/tamblewick/games)
# The runner finds the installed games beside itself first, so an unpacked
# package plays wherever it lies; then where this build installs them.
file(RELATIVE_PATH games_from_program ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/tamblewick/games)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/app/installed_games.cpp TARGET_DIRECTORY app
  APPEND PROPERTY COMPILE_DEFINITIONS TAMBLEWICK_GAMES_FROM_PROGRAM="${games_from_program}"
  TAMBLEWICK_GAMES_FOLDER="${CMAKE_INSTALL_FULL_DATADIR}/tamblewick/games")

install(TARGETS tamblewick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Each game as the source tree keeps it: GAME.QAV, and beside it a folder
# with its source (.toml) and its tests (.tests, whose game line names
# ../GAME.QAV), so the tests run where they are installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/games/ DESTINATION ${TAMBLEWICK_GAMES_DIR}
        FILES_MATCHING PATTERN "*.QAV" PATTERN "*.toml" PATTERN "*.tests")
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual pages, written in scdoc and compressed as man pages are
# installed: the program (section 6, the games), the test file and the game
# source (section 5, file formats). The source format's page is made from
# docs/source-format.md, so that the format is described in one place.
find_program(SCDOC scdoc)
find_program(GZIP gzip)
find_package(Python3 COMPONENTS Interpreter)
if(SCDOC AND GZIP AND Python3_Interpreter_FOUND)
  set(TAMBLEWICK_MAN_PAGE ${CMAKE_BINARY_DIR}/tamblewick.6)
  set(source_page_scd ${CMAKE_BINARY_DIR}/tamblewick-source.5.scd)
  add_custom_command(OUTPUT ${source_page_scd}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/markdown_to_scdoc.py
            ${PROJECT_SOURCE_DIR}/docs/source-format.md ${source_page_scd}
            ${CMAKE_INSTALL_FULL_DATADIR}/tamblewick/games
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/source-format.md
            ${PROJECT_SOURCE_DIR}/scripts/markdown_to_scdoc.py
    COMMENT "Writing the source format's manual page" VERBATIM)
  set(pages)
  foreach(page tamblewick.6 tamblewick-test.5 tamblewick-source.5)
    set(scd ${PROJECT_SOURCE_DIR}/docs/${page}.scd)
    if(page STREQUAL tamblewick-source.5)
      set(scd ${source_page_scd})
    endif()
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${page} ${CMAKE_BINARY_DIR}/${page}.gz
      COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${SCDOC} ${scd} ${CMAKE_BINARY_DIR}/${page}
      COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$1.gz\"" ${GZIP} ${CMAKE_BINARY_DIR}/${page}
      DEPENDS ${scd}
      COMMENT "Writing the manual page ${page}" VERBATIM)
    install(FILES ${CMAKE_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    list(APPEND pages ${CMAKE_BINARY_DIR}/${page}.gz)
  endforeach()
  add_custom_target(man_page ALL DEPENDS ${pages})
else()
  message(WARNING "scdoc or Python not found (scripts/setup.sh package installs them): "
                  "the manual pages are neither written nor installed")
endif()
