# The Windows build (cmake/toolchains/mingw-w64-x86_64.cmake): spdlog, fmt and nlohmann-json
# from the build machine's packages (the headers; fmt and spdlog compiled once, below), GoogleTest
# built from its packaged sources, the compiler's runtime DLLs beside the programs, and Wine with
# a prefix of the build's own.

# Every program and DLL lands in bin/, beside the runtime DLLs, so each .exe starts as it is
# (the plugin keeps its own folder in the server tree).
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
# DLLs are named as on Windows: ArkApi.dll, not libArkApi.dll.
set(CMAKE_SHARED_LIBRARY_PREFIX "")

# An include folder holding only the three libraries: the build machine's /usr/include must never
# reach the cross compiler, its system headers are for another platform.
set(QM_DEPS_INCLUDE "${CMAKE_BINARY_DIR}/deps/include")
file(MAKE_DIRECTORY "${QM_DEPS_INCLUDE}")
foreach(library spdlog fmt nlohmann)
  if(NOT EXISTS "/usr/include/${library}")
    message(FATAL_ERROR "/usr/include/${library} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK "/usr/include/${library}" "${QM_DEPS_INCLUDE}/${library}" SYMBOLIC)
endforeach()

# fmt and spdlog each compiled once, into a static library of their own (fmt without
# FMT_HEADER_ONLY, spdlog in its compiled mode): included header-only, each unit compiled their
# out-of-line code again, which took over half of the build's time. Each DLL and program links its
# own copy of the parts it calls, as it did of the header-only code.
add_library(qm_fmt STATIC "${PROJECT_SOURCE_DIR}/cmake/windows/fmt_library.cpp")
target_include_directories(qm_fmt SYSTEM PUBLIC "${QM_DEPS_INCLUDE}")
add_library(fmt::fmt ALIAS qm_fmt)
add_library(qm_spdlog STATIC "${PROJECT_SOURCE_DIR}/cmake/windows/spdlog_logger.cpp"
                             "${PROJECT_SOURCE_DIR}/cmake/windows/spdlog_registry.cpp"
                             "${PROJECT_SOURCE_DIR}/cmake/windows/spdlog_file_sink.cpp")
target_compile_definitions(qm_spdlog PUBLIC SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL)
target_link_libraries(qm_spdlog PUBLIC qm_fmt)
add_library(spdlog::spdlog ALIAS qm_spdlog)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${QM_DEPS_INCLUDE}")

# The C++ runtime as shared DLLs, copied beside the programs as a Windows installation ships
# them: ArkApi.dll, the plugin and the programs then share one libstdc++ and one unwinder, as
# the plugin and the host share one runtime on Linux.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  file(COPY "${path}" DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  list(APPEND QM_RUNTIME_DLLS "${path}")  # installed beside the programs too
endforeach()

if(QM_BUILD_TESTS)
  set(QM_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS "${QM_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "${QM_GOOGLETEST_SOURCE} holds no GoogleTest sources: run scripts/install-deps.sh")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # Static, like the packaged libraries on Linux; its targets come as GTest::gtest, GTest::gmock...
  add_subdirectory("${QM_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  qm_test_code(gtest gmock gtest_main gmock_main)
endif()

# Wine runs the programs: its own prefix below the build folder, created on first use (about
# 9 s), and no debug chatter on standard error.
set(QM_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
if(CMAKE_CROSSCOMPILING)
  if(NOT QM_WINE64)
    message(FATAL_ERROR "wine64 not found: run scripts/install-deps.sh")
  endif()
  get_filename_component(wine_dir "${QM_WINE64}" DIRECTORY)
  find_program(QM_WINESERVER NAMES wineserver PATHS "${wine_dir}" NO_DEFAULT_PATH REQUIRED)
  set(QM_WINE_ENVIRONMENT "WINEPREFIX=${QM_WINEPREFIX}" "WINEDEBUG=-all")
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${QM_WINE_ENVIRONMENT} "${QM_WINE64}")
endif()

# The tests that start one wineserver for the whole run, creating or updating the prefix, before
# every test that needs it, and stop it after them (the CTest fixture "wine").
function(qm_add_wine_server_fixture)
  set(script "${PROJECT_SOURCE_DIR}/cmake/wine_server.cmake")
  set(arguments -DWINESERVER=${QM_WINESERVER} -DWINE64=${QM_WINE64} -DWINEPREFIX=${QM_WINEPREFIX})
  add_test(NAME wine_server_start COMMAND ${CMAKE_COMMAND} ${arguments} -DACTION=start -P ${script})
  add_test(NAME wine_server_stop COMMAND ${CMAKE_COMMAND} ${arguments} -DACTION=stop -P ${script})
  set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120)
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endfunction()

# Every test added so far in the calling folder runs inside the "wine" fixture with the build's
# prefix in its environment, also a Linux program that starts Windows ones.
function(qm_run_tests_under_wine)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests wine_server_start wine_server_stop)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED wine)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${QM_WINE_ENVIRONMENT})
  endif()
endfunction()
