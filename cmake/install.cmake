# Installs the program as a Unix program is installed: the runner in bin/,
# its manual page, the games, and the README and licence beside them.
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
file(GLOB TAMBLEWICK_GAMES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/games/*.QAV)
install(FILES ${TAMBLEWICK_GAMES} DESTINATION ${TAMBLEWICK_GAMES_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page, section 6 (games), written in scdoc and compressed as
# man pages are installed.
find_program(SCDOC scdoc)
find_program(GZIP gzip)
if(SCDOC AND GZIP)
  set(TAMBLEWICK_MAN_PAGE ${CMAKE_BINARY_DIR}/tamblewick.6)
  add_custom_command(OUTPUT ${TAMBLEWICK_MAN_PAGE} ${TAMBLEWICK_MAN_PAGE}.gz
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${SCDOC} ${PROJECT_SOURCE_DIR}/docs/tamblewick.6.scd
            ${TAMBLEWICK_MAN_PAGE}
    COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$1.gz\"" ${GZIP} ${TAMBLEWICK_MAN_PAGE}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/tamblewick.6.scd
    COMMENT "Writing the manual page" VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${TAMBLEWICK_MAN_PAGE}.gz)
  install(FILES ${TAMBLEWICK_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
else()
  message(WARNING "scdoc not found (scripts/setup.sh package installs it): "
                  "the manual page is neither written nor installed")
endif()
