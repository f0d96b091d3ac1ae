# Run by CPack after the files are staged: the licence becomes the Debian
# copyright file.
set(doc ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_INSTALL_DOCDIR})
file(RENAME ${doc}/LICENSE ${doc}/copyright)
