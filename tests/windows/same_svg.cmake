# Runs a Windows level-preview (through Wine) and the Linux build's on the same arguments, each
# writing --svg into WORK_DIR, and fails unless both succeed and write the same bytes.
#   cmake -DWINE=... -DWINDOWS_PROGRAM=... -DLINUX_PROGRAM=... -DARGUMENTS=a,b,... -DWORK_DIR=... -P same_svg.cmake

string(REPLACE "," ";" arguments "${ARGUMENTS}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(windows_svg "${WORK_DIR}/windows.svg")
set(linux_svg "${WORK_DIR}/linux.svg")
execute_process(COMMAND "${WINE}" "${WINDOWS_PROGRAM}" ${arguments} --summary --svg "${windows_svg}"
                OUTPUT_QUIET ERROR_VARIABLE windows_error RESULT_VARIABLE windows_result)
execute_process(COMMAND "${LINUX_PROGRAM}" ${arguments} --summary --svg "${linux_svg}"
                OUTPUT_QUIET ERROR_VARIABLE linux_error RESULT_VARIABLE linux_result)
if(NOT windows_result EQUAL 0 OR NOT linux_result EQUAL 0)
  message(FATAL_ERROR "exit codes: Windows ${windows_result} (${windows_error}), "
                      "Linux ${linux_result} (${linux_error})")
endif()
file(SIZE "${linux_svg}" linux_size)
if(linux_size EQUAL 0)
  message(FATAL_ERROR "the Linux program wrote an empty ${linux_svg}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${windows_svg}" "${linux_svg}"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  execute_process(COMMAND diff "${linux_svg}" "${windows_svg}" OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "the pictures differ (${linux_svg} < > ${windows_svg}):\n${difference}")
endif()
message(STATUS "same SVG (${linux_size} bytes) for ${ARGUMENTS}")
