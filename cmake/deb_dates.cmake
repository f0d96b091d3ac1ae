# Read by cpack as it starts: the package's archives are dated at the
# release (packaging/changelog), not at the time of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TAMBLEWICK_SOURCE_DATE_EPOCH})
endif()
