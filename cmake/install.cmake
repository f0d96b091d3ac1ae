# Installs the program as Debian's games policy has a game installed, under
# any prefix: the runner in games/, the games with their sources and tests
# in share/games/tamblewick/, its manual pages, its desktop entry and icon,
# its bash completion, and the README and licence in share/doc/tamblewick/.
include(GNUInstallDirs)

set(TAMBLEWICK_BINDIR games CACHE STRING
    "Where under the prefix the program goes (games, as Debian's games policy has it; or bin)")
set(TAMBLEWICK_GAMES_DIR ${CMAKE_INSTALL_DATADIR}/games/tamblewick)
set(TAMBLEWICK_GAMES_FOLDER ${CMAKE_INSTALL_PREFIX}/${TAMBLEWICK_GAMES_DIR})
# The runner finds the installed games beside itself first, so an unpacked
# package plays wherever it lies; then where this build installs them.
file(RELATIVE_PATH games_from_program ${CMAKE_INSTALL_PREFIX}/${TAMBLEWICK_BINDIR}
     ${TAMBLEWICK_GAMES_FOLDER})
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/app/installed_games.cpp TARGET_DIRECTORY app
  APPEND PROPERTY COMPILE_DEFINITIONS TAMBLEWICK_GAMES_FROM_PROGRAM="${games_from_program}"
  TAMBLEWICK_GAMES_FOLDER="${TAMBLEWICK_GAMES_FOLDER}")

# The date of the release, from its changelog entry, for whatever the build
# dates (the manual pages, the package's files), so that the same source
# builds the same bytes; SOURCE_DATE_EPOCH in the environment wins.
set(TAMBLEWICK_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TAMBLEWICK_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  file(STRINGS ${TAMBLEWICK_CHANGELOG} release_line REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE ".*>  " "" release_date "${release_line}")
  execute_process(COMMAND date -d "${release_date}" +%s OUTPUT_VARIABLE TAMBLEWICK_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAMBLEWICK_CHANGELOG})

install(TARGETS tamblewick RUNTIME DESTINATION ${TAMBLEWICK_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tamblewick.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tamblewick.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tamblewick.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tamblewick)
# Each game as the source tree keeps it: GAME.QAV, and beside it a folder
# with its source (.toml) and its tests (.tests, whose game line names
# ../GAME.QAV), so the tests run where they are installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/games/ DESTINATION ${TAMBLEWICK_GAMES_DIR}
        FILES_MATCHING PATTERN "*.QAV" PATTERN "*.toml" PATTERN "*.tests")
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual pages, written in scdoc and finished by scripts/man_page.py
# for the prefix of this build (cmake/deb_package.cmake writes them again
# for the package's): the program (section 6, the games), the test file
# and the game source (section 5, file formats). The source format's page
# is made from docs/source-format.md, so that the format is described in
# one place. The page's date is the release's (SOURCE_DATE_EPOCH).
find_program(SCDOC scdoc)
find_package(Python3 COMPONENTS Interpreter)
if(SCDOC AND Python3_Interpreter_FOUND)
  set(TAMBLEWICK_MAN_PAGE ${CMAKE_BINARY_DIR}/tamblewick.6)
  set(TAMBLEWICK_MAN_SOURCES)
  set(source_page_scd ${CMAKE_BINARY_DIR}/tamblewick-source.5.scd)
  add_custom_command(OUTPUT ${source_page_scd}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/markdown_to_scdoc.py
            ${PROJECT_SOURCE_DIR}/docs/source-format.md ${source_page_scd}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/source-format.md
            ${PROJECT_SOURCE_DIR}/scripts/markdown_to_scdoc.py
    COMMENT "Writing the source format's manual page" VERBATIM)
  set(pages)
  foreach(page tamblewick.6 tamblewick-test.5 tamblewick-source.5)
    set(scd ${PROJECT_SOURCE_DIR}/docs/${page}.scd)
    if(page STREQUAL tamblewick-source.5)
      set(scd ${source_page_scd})
    endif()
    list(APPEND TAMBLEWICK_MAN_SOURCES ${scd})
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${page} ${CMAKE_BINARY_DIR}/${page}.gz
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TAMBLEWICK_SOURCE_DATE_EPOCH}
              ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/man_page.py ${SCDOC} ${scd}
              ${CMAKE_BINARY_DIR}/${page} ${PROJECT_VERSION} ${TAMBLEWICK_GAMES_FOLDER}
              ${CMAKE_INSTALL_FULL_DOCDIR}/README.md
      DEPENDS ${scd} ${PROJECT_SOURCE_DIR}/scripts/man_page.py
      COMMENT "Writing the manual page ${page}" VERBATIM)
    install(FILES ${CMAKE_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    list(APPEND pages ${CMAKE_BINARY_DIR}/${page}.gz)
  endforeach()
  add_custom_target(man_page ALL DEPENDS ${pages})
else()
  message(WARNING "scdoc or Python not found (scripts/setup.sh package installs them): "
                  "the manual pages are neither written nor installed")
endif()
