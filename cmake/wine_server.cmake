# Starts or stops the wineserver of a Wine prefix for a test run:
#   cmake -DWINESERVER=... -DWINE64=... -DWINEPREFIX=... -DACTION=start|stop -P wine_server.cmake
# start creates or updates the prefix, so the tests never pay for it and never race to do it.

foreach(variable WINESERVER WINE64 WINEPREFIX ACTION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "wine_server.cmake: ${variable} is not set")
  endif()
endforeach()
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")
# Wine's own background programs live as long as the server and keep every stream they were
# given open, so they get a file: a pipe would keep this script (and CTest) waiting for its end.
set(log "${WINEPREFIX}.log")

if(ACTION STREQUAL "start")
  file(MAKE_DIRECTORY "${WINEPREFIX}")
  # Kept for a minute after its last program ends rather than forever, so a run that is cut
  # short leaves nothing behind for long; the stop below ends it at once.
  execute_process(COMMAND "${WINESERVER}" -p60 RESULT_VARIABLE ignored
                  INPUT_FILE /dev/null OUTPUT_FILE "${log}" ERROR_FILE "${log}")
  # Creates the prefix on first use (about 9 s) and brings an old one up to date. The first
  # creation of a prefix can fail on a loaded machine ("ShellExecuteEx failed: Internal error"
  # from its setup step) and succeed when run again over what it left, so it gets three tries.
  foreach(attempt 1 2 3)
    execute_process(COMMAND "${WINE64}" wineboot --init RESULT_VARIABLE result
                    INPUT_FILE /dev/null OUTPUT_FILE "${log}" ERROR_FILE "${log}")
    if(result EQUAL 0)
      break()
    endif()
  endforeach()
  if(NOT result EQUAL 0)
    file(READ "${log}" error)
    message(FATAL_ERROR "wineboot in ${WINEPREFIX} failed (${result}) three times: ${error}")
  endif()
elseif(ACTION STREQUAL "stop")
  execute_process(COMMAND "${WINESERVER}" -k RESULT_VARIABLE ignored
                  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET)
  # -k returns at once; waiting lets the next run start a server of its own cleanly.
  execute_process(COMMAND "${WINESERVER}" -w RESULT_VARIABLE ignored
                  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_QUIET)
else()
  message(FATAL_ERROR "wine_server.cmake: ACTION must be start or stop, not ${ACTION}")
endif()
