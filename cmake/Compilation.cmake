# How the project's code is compiled, beyond the options of ProjectOptions.cmake:
# - QM_DEBUG_INFO: the debug information of everything the build compiles, and
#   QM_TEST_DEBUG_INFO that of the test programs, test plugins, benchmarks and fuzz programs
#   over it. "" as the build type gives it (RelWithDebInfo and Debug: -g), "full" (-g), "lines"
#   (-g1: functions and line numbers, what backtraces, the sanitizers' reports and valgrind's
#   show) or "none" (-g0). At -O2, -g makes a unit take up to 1.6 times as long as -g1.
# - qm_test_code(): the options of test code for the targets a folder makes after the call.
# - qm_precompile_headers(<target> <set>): the set's heavy library headers compiled once into a
#   precompiled header that every target of the set includes first.
# - qm_program_twin(<twin> <program>): a second executable of the same objects, compiled once.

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

# Each set: its headers, those that take long to read and that many of its units include, and
# the libraries its targets all link, which give the macros the headers read (GTEST_HAS_PTHREAD,
# FMT_SHARED or FMT_HEADER_ONLY).
set(QM_PRECOMPILED_test <gtest/gtest.h> <gmock/gmock.h> <fmt/format.h>)
set(QM_PRECOMPILED_test_LIBRARIES GTest::gtest_main GTest::gmock fmt::fmt)
# GCC 12 does not keep, in a precompiled header, the warnings that the system's headers keep quiet
# in their own code (#pragma GCC diagnostic, and the code of a system header inlined): in these
# units -Warray-bounds would show false positives in std::string's and wchar.h's copies, so they
# read the headers themselves.
set(QM_PRECOMPILED_test_EXCEPT server_folder_length_e2e_test.cpp sim_console_e2e_test.cpp
                               sim_system_path_test.cpp version_resource_test.cpp)

# qm_precompile_headers(<target> <set>): <target>'s units include the set's precompiled header
# first. It is compiled once, by the program qm_precompiled_<set> (made at the first call, built
# only as what the set's targets need), and every target of the set reuses it. GCC takes a
# precompiled header only into a unit compiled alike (the same optimisation, -fPIE, the macros
# the headers read); into any other it reads the headers themselves and -Winvalid-pch says so:
# a set holds programs of one kind, such as the test programs. Only with GCC: the clang build
# (fuzz) compiles its few units without; -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds any without.
function(qm_precompile_headers target set)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(NOT DEFINED QM_PRECOMPILED_${set})
    message(FATAL_ERROR "qm_precompile_headers: no header set ${set}")
  endif()
  set(compiled qm_precompiled_${set})
  if(NOT TARGET ${compiled})
    set(unit "${PROJECT_BINARY_DIR}/generated/precompiled/${set}.cpp")
    file(CONFIGURE OUTPUT "${unit}"
         CONTENT "// Compiles the precompiled header of the set ${set}.\n")
    add_executable(${compiled} EXCLUDE_FROM_ALL "${unit}")
    target_link_libraries(${compiled} PRIVATE ${QM_PRECOMPILED_${set}_LIBRARIES})
    qm_target_options(${compiled})
    target_precompile_headers(${compiled} PRIVATE ${QM_PRECOMPILED_${set}})
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    get_filename_component(name "${source}" NAME)
    if(name IN_LIST QM_PRECOMPILED_${set}_EXCEPT)
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  target_precompile_headers(${target} REUSE_FROM ${compiled})
endfunction()

# qm_program_twin(<twin> <program>): the executable <twin> linked from the objects <program>
# compiled, with the same libraries; the resources a program gets from outside its own objects
# (qm_version_resource, qm_utf8_code_page) stay the program's.
function(qm_program_twin twin program)
  add_executable(${twin} $<TARGET_OBJECTS:${program}>)
  target_link_libraries(${twin} PRIVATE $<TARGET_PROPERTY:${program},LINK_LIBRARIES>)
endfunction()
