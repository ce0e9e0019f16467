# How the project's code is compiled, beyond the options of ProjectOptions.cmake:
# - QM_DEBUG_INFO: the debug information of everything the build compiles, and
#   QM_TEST_DEBUG_INFO that of the test programs, test plugins, benchmarks and fuzz programs
#   over it. "" as the build type gives it (RelWithDebInfo and Debug: -g), "full" (-g), "lines"
#   (-g1: functions and line numbers, what backtraces, the sanitizers' reports and valgrind's
#   show) or "none" (-g0). At -O2, -g makes a unit take up to 1.6 times as long as -g1.
# - qm_test_code(): the options of test code for the targets a folder makes after the call.

set(QM_DEBUG_INFO "" CACHE STRING
    "Debug information: empty (as the build type gives it), full, lines or none")
set(QM_TEST_DEBUG_INFO "" CACHE STRING
    "Debug information of the test programs: empty (as QM_DEBUG_INFO), full, lines or none")
set_property(CACHE QM_DEBUG_INFO PROPERTY STRINGS "" full lines none)
set_property(CACHE QM_TEST_DEBUG_INFO PROPERTY STRINGS "" full lines none)

# qm_debug_info_option(<variable> <level>): the compiler option for <level> in <variable>, empty
# for "". A later -g option takes the place of an earlier one (GCC and clang), so the option
# goes after the build type's own flags.
function(qm_debug_info_option variable level)
  if(level STREQUAL "")
    set(option "")
  elseif(level STREQUAL "full")
    set(option -g)
  elseif(level STREQUAL "lines")
    set(option -g1)
  elseif(level STREQUAL "none")
    set(option -g0)
  else()
    message(FATAL_ERROR "debug information \"${level}\" is none of full, lines, none (or empty)")
  endif()
  set(${variable} "${option}" PARENT_SCOPE)
endfunction()

qm_debug_info_option(QM_DEBUG_INFO_OPTION "${QM_DEBUG_INFO}")
qm_debug_info_option(QM_TEST_DEBUG_INFO_OPTION "${QM_TEST_DEBUG_INFO}")
if(QM_DEBUG_INFO_OPTION)
  add_compile_options(${QM_DEBUG_INFO_OPTION})
endif()

# qm_test_code([<target>...]): test code's options (its debug information) for the given targets,
# or, with none, for every target the calling folder makes after the call.
function(qm_test_code)
  if(NOT QM_TEST_DEBUG_INFO_OPTION)
    return()
  endif()
  if(ARGN)
    set_property(TARGET ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${QM_TEST_DEBUG_INFO_OPTION})
  else()
    set_property(DIRECTORY APPEND PROPERTY COMPILE_OPTIONS ${QM_TEST_DEBUG_INFO_OPTION})
  endif()
endfunction()
