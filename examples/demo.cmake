# Runs the example scripts through the stand-in host.
execute_process(COMMAND ${YHOST} --log ${SOURCE_DIR}/examples/settings.ys
                WORKING_DIRECTORY ${BINARY_DIR}/demo
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the example script failed")
endif()
