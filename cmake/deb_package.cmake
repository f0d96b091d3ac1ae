# Run by CPack once the files are staged under /usr, before they are packed:
# the package finished as Debian's own are (what lintian --pedantic asks).
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/${CPACK_TAMBLEWICK_DOCDIR})
set(source ${CPACK_TAMBLEWICK_SOURCE_DIR})

function(run)
  execute_process(COMMAND ${ARGV} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
# FILE.gz from FILE, with no name or time inside; FILE removed.
function(compress file)
  run(gzip -9 -n -f ${file})
endfunction()

# The program without what it needs not to run: the compiler's notes.
run(${CPACK_TAMBLEWICK_STRIP} --remove-section=.comment --remove-section=.note
    ${usr}/${CPACK_TAMBLEWICK_BINDIR}/tamblewick)

# The documents: the copyright file (the program's licence and those of the
# libraries compiled in), the changelog, the README compressed.
file(REMOVE ${doc}/LICENSE)
file(COPY_FILE ${source}/packaging/copyright ${doc}/copyright)
file(COPY_FILE ${source}/packaging/changelog ${doc}/changelog)
compress(${doc}/changelog)
compress(${doc}/README.md)
file(MAKE_DIRECTORY ${usr}/share/lintian/overrides)
file(COPY_FILE ${source}/packaging/lintian-overrides ${usr}/share/lintian/overrides/tamblewick)

# The manual pages again, naming the paths of this prefix.
foreach(scd ${CPACK_TAMBLEWICK_MAN_SOURCES})
  get_filename_component(page ${scd} NAME_WE)
  get_filename_component(name ${scd} NAME)
  string(REGEX REPLACE "^.*\\.([0-9])\\.scd$" "\\1" section ${name})
  set(out ${usr}/${CPACK_TAMBLEWICK_MANDIR}/man${section}/${page}.${section})
  run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CPACK_TAMBLEWICK_SOURCE_DATE_EPOCH}
      ${CPACK_TAMBLEWICK_PYTHON} ${source}/scripts/man_page.py ${CPACK_TAMBLEWICK_SCDOC} ${scd}
      ${out} ${CPACK_TAMBLEWICK_VERSION}
      ${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TAMBLEWICK_GAMES_DIR}
      ${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TAMBLEWICK_DOCDIR}/README.md.gz)
  file(REMOVE ${out})
endforeach()

# Every file dated at the release, so the same source packs the same bytes.
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${usr}/*)
run(touch -h -d @${CPACK_TAMBLEWICK_SOURCE_DATE_EPOCH} ${usr} ${staged})
