# One library a folder of src/. tamblewick_layer(NAME USES LOWER...) makes
# the library NAME from src/NAME/*.cpp (an INTERFACE library when the
# folder holds only headers) linking the layers it uses, and records which
# folders its sources may include: its own and those of every layer below
# it that it uses, directly or through another.

function(tamblewick_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "USES")
  tamblewick_layer_reach(${name} USES ${LAYER_USES})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${LAYER_USES})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${LAYER_USES})
  endif()
endfunction()

# Records a layer and what it may include without building it: for a layer
# that only some builds make (the browser page needs Emscripten), so that
# its includes are checked in every build.
function(tamblewick_layer_reach name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "USES")
  set(reach ${name})
  foreach(lower IN LISTS LAYER_USES)
    get_property(lower_reach GLOBAL PROPERTY tamblewick_reach_${lower} SET)
    if(NOT lower_reach)
      message(FATAL_ERROR "layer ${name} uses ${lower}, which is not declared below it")
    endif()
    get_property(lower_reach GLOBAL PROPERTY tamblewick_reach_${lower})
    list(APPEND reach ${lower_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY tamblewick_reach_${name} ${reach})
  set_property(GLOBAL APPEND PROPERTY tamblewick_layers ${name})
endfunction()

# Writes, for the include check, each layer with the folders it may include.
function(tamblewick_write_layer_table file)
  get_property(layers GLOBAL PROPERTY tamblewick_layers)
  set(table "set(LAYERS ${layers})\n")
  foreach(layer IN LISTS layers)
    get_property(reach GLOBAL PROPERTY tamblewick_reach_${layer})
    string(APPEND table "set(REACH_${layer} ${reach})\n")
  endforeach()
  file(WRITE ${file} "${table}")
endfunction()
