# The Debian package, made by `cpack -G DEB` in the build folder:
# tamblewick_VERSION_ARCH.deb, holding what cmake/install.cmake installs
# under /usr, with its dependencies worked out by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tamblewick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Tamblewick Runner developers <tamblewick@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console runner for text adventures written as data")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tamblewick Runner plays text adventures, each written as one plain-text
.QAV game file of rooms, items and actions, on an 80 x 25 colour screen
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
# nlohmann-json (the language server's JSON) is headers only, compiled in:
# the package needs nothing of it. The editors that `tamblewick lsp` was
# tested with are suggested.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "neovim | elpa-eglot")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Debian wants the licence as the package's copyright file.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_copyright.cmake)
set(CPACK_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
include(CPack)
