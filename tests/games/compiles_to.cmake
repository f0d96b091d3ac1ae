# Compiles SOURCE with PROGRAM into OUTPUT and fails unless OUTPUT holds the
# same bytes as GAME.
execute_process(COMMAND ${PROGRAM} compile ${SOURCE} -o ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} compile ${SOURCE} failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${GAME} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${GAME} is not what ${SOURCE} compiles to (see ${OUTPUT}); run\n"
                      "  tamblewick compile ${SOURCE} -o ${GAME}")
endif()
