# The Debian package, made by `cpack -G DEB` in the build folder:
# tamblewick_VERSION_ARCH.deb, holding what cmake/install.cmake installs
# under /usr, with its dependencies worked out by dpkg-shlibdeps, finished
# as Debian's own packages are by cmake/deb_package.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamblewick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(TAMBLEWICK_MAINTAINER "Tamblewick Runner developers <maintainers@tamblewick.example>"
    CACHE STRING "The package's Maintainer (name <mail>), as in packaging/changelog")
set(CPACK_PACKAGE_CONTACT ${TAMBLEWICK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console runner for text adventures written as data")
# A description line that starts with a full stop is a control line of its
# own to dpkg, so .QAV never opens one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tamblewick Runner plays text adventures, each written as one plain-text
game file (.QAV) of rooms, items and actions, on an 80 x 25 colour screen
with a status bar and a command prompt. It plays full screen at a terminal
or line by line from a key script, can record and replay a player's keys to
resume a game, and gives authors their tools: it checks, compiles, maps,
solves and tests games, and writes a starter game to begin with.

The demo adventure, Gull Rock Light, is included: run tamblewick and type
demo at the file-name prompt.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# map and chart draw pictures (--format svg) with Graphviz's dot.
# nlohmann-json (the language server's JSON) is headers only, compiled in:
# the package needs nothing of it. The editors that `tamblewick lsp` was
# tested with are suggested.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "graphviz, neovim | elpa-eglot")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_package.cmake)
# What deb_package.cmake needs of this build (CPack passes on CPACK_ names).
set(CPACK_TAMBLEWICK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TAMBLEWICK_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TAMBLEWICK_BINDIR ${TAMBLEWICK_BINDIR})
set(CPACK_TAMBLEWICK_GAMES_DIR ${TAMBLEWICK_GAMES_DIR})
set(CPACK_TAMBLEWICK_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TAMBLEWICK_MAN_SOURCES "${TAMBLEWICK_MAN_SOURCES}")
set(CPACK_TAMBLEWICK_SCDOC ${SCDOC})
set(CPACK_TAMBLEWICK_PYTHON ${Python3_EXECUTABLE})
set(CPACK_TAMBLEWICK_STRIP ${CMAKE_STRIP})
set(CPACK_TAMBLEWICK_VERSION ${PROJECT_VERSION})
set(CPACK_TAMBLEWICK_SOURCE_DATE_EPOCH ${TAMBLEWICK_SOURCE_DATE_EPOCH})
# The archives' times are the release's, read by CPack from the environment.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/deb_dates.cmake)
include(CPack)
