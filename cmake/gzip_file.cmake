# Compresses INPUT into OUTPUT the way Debian ships documentation: best compression, no name or time
# stamp, so that the same input always gives the same bytes.
#   cmake -DINPUT=... -DOUTPUT=... -P gzip_file.cmake
execute_process(COMMAND gzip -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "cannot compress ${INPUT}")
endif()
