# Runs a Windows program (through Wine) and the Linux build's same program on the same arguments
# and fails unless both print the same text; the Windows one ends its lines in CR LF.
#   cmake -DWINE=... -DWINDOWS_PROGRAM=... -DLINUX_PROGRAM=... -DARGUMENTS=a,b,... -P same_report.cmake

string(REPLACE "," ";" arguments "${ARGUMENTS}")
execute_process(COMMAND "${WINE}" "${WINDOWS_PROGRAM}" ${arguments}
                OUTPUT_VARIABLE windows ERROR_VARIABLE windows_error RESULT_VARIABLE windows_result)
execute_process(COMMAND "${LINUX_PROGRAM}" ${arguments}
                OUTPUT_VARIABLE linux ERROR_VARIABLE linux_error RESULT_VARIABLE linux_result)
if(NOT windows_result EQUAL 0 OR NOT linux_result EQUAL 0)
  message(FATAL_ERROR "exit codes: Windows ${windows_result} (${windows_error}), "
                      "Linux ${linux_result} (${linux_error})")
endif()
string(REPLACE "\r\n" "\n" windows "${windows}")
if(linux STREQUAL "")
  message(FATAL_ERROR "the Linux program printed nothing")
endif()
if(NOT windows STREQUAL linux)
  message(FATAL_ERROR "the reports differ.\nWindows:\n${windows}\nLinux:\n${linux}")
endif()
message(STATUS "same report for ${ARGUMENTS}")
