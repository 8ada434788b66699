# Runs the generator once more and compares its output with the database of the build.
file(REMOVE ${OUT})
# EMULATOR: what runs the generator of a cross build (Wine), empty otherwise.
execute_process(COMMAND ${EMULATOR} ${GENERATOR} ${DATA_DIR}/prefectures.tsv ${DATA_DIR}/jp-municipalities.tsv
                        ${DATA_DIR}/job_categories.tsv ${OUT}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tovaro-dbgen failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differ)
file(REMOVE ${OUT})
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "a second run of tovaro-dbgen gave different bytes")
endif()
