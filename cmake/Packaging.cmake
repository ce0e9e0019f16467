# Installing and packaging. `cmake --install <build> --prefix <folder>` lays down a ready server
# folder; CPack (`cmake --build <build> --target package`) archives one: a ZIP from the Windows
# build, a .tar.gz from a Linux one, both unpacking into one folder named like the archive.
#
#   Linux                                Windows
#   bin/server-sim, bin/level-preview    server-sim.exe, level-preview.exe
#   lib/libArkApi.so                     ArkApi.dll and the compiler's runtime DLLs
#   ArkApi/Plugins/Quillomarvence/       ArkApi/Plugins/Quillomarvence/
#     Quillomarvence.so, levels.json       Quillomarvence.dll, levels.json
#   README.txt, LICENSE.txt, licenses/   the same, README.txt and levels.json with CR LF line ends
#
# On Windows everything sits beside the programs: a program finds its DLLs in its own folder, and
# server-sim.exe started there (from Explorer too) serves that folder, its current directory.
# On Linux server-sim finds lib/libArkApi.so through its INSTALL_RPATH, $ORIGIN/../lib; the
# plugin finds the host library already loaded.

if(WIN32)
  set(QM_INSTALL_BINDIR .)
  set(QM_INSTALL_LIBDIR .)
else()
  set(QM_INSTALL_BINDIR bin)
  set(QM_INSTALL_LIBDIR lib)
endif()
set(QM_INSTALL_PLUGINDIR ArkApi/Plugins/Quillomarvence)

install(TARGETS server-sim RUNTIME DESTINATION ${QM_INSTALL_BINDIR})
# The host's import library is for building plugins, not for running them: left out.
install(TARGETS arkapi_host
        RUNTIME DESTINATION ${QM_INSTALL_BINDIR}
        LIBRARY DESTINATION ${QM_INSTALL_LIBDIR}
        ARCHIVE DESTINATION lib COMPONENT plugin_sdk EXCLUDE_FROM_ALL)
install(TARGETS Quillomarvence LIBRARY DESTINATION ${QM_INSTALL_PLUGINDIR})
if(TARGET level-preview)
  install(TARGETS level-preview RUNTIME DESTINATION ${QM_INSTALL_BINDIR})
endif()
if(WIN32)
  install(PROGRAMS ${QM_RUNTIME_DLLS} DESTINATION ${QM_INSTALL_BINDIR})
  # `--strip` (and CPack) strip the project's own targets only; the runtime DLLs as shipped carry
  # their debug information, most of their size.
  install(CODE "set(qm_strip \"${CMAKE_STRIP}\")")
  foreach(dll ${QM_RUNTIME_DLLS})
    get_filename_component(name "${dll}" NAME)
    install(CODE "set(qm_runtime_dll \"\${CMAKE_INSTALL_PREFIX}/${QM_INSTALL_BINDIR}/${name}\")")
    install(CODE [[
      if(CMAKE_INSTALL_DO_STRIP AND qm_strip)
        execute_process(COMMAND "${qm_strip}" --strip-debug "$ENV{DESTDIR}${qm_runtime_dll}"
                        RESULT_VARIABLE qm_result)
        if(NOT qm_result EQUAL 0)
          message(FATAL_ERROR "cannot strip $ENV{DESTDIR}${qm_runtime_dll}")
        endif()
      endif()
    ]])
  endforeach()
endif()

# The sample levels.json only where the folder has none: installing again over a server folder
# never replaces the operator's file.
# On Windows the sample has CR LF line ends, which every Windows editor shows as lines (older
# Notepad shows a file of LF alone as one line); the copy keeps the source's name. The sample
# holds no @ and no #cmakedefine, so the copy changes nothing else.
set(qm_sample_source "${PROJECT_SOURCE_DIR}/config/levels.json")
if(WIN32)
  get_filename_component(qm_sample_name "${qm_sample_source}" NAME)
  configure_file("${qm_sample_source}" "${CMAKE_BINARY_DIR}/sample-crlf/${qm_sample_name}" @ONLY
                 NEWLINE_STYLE CRLF)
  set(qm_sample_source "${CMAKE_BINARY_DIR}/sample-crlf/${qm_sample_name}")
endif()
install(CODE "set(qm_sample_config \"${qm_sample_source}\")")
install(CODE "set(qm_config_dir \"\${CMAKE_INSTALL_PREFIX}/${QM_INSTALL_PLUGINDIR}\")")
install(CODE [[
  if(EXISTS "$ENV{DESTDIR}${qm_config_dir}/levels.json")
    message(STATUS "Keeping: $ENV{DESTDIR}${qm_config_dir}/levels.json (the folder's own)")
  else()
    file(INSTALL DESTINATION "${qm_config_dir}" TYPE FILE FILES "${qm_sample_config}")
  endif()
]])

# What an operator reads first, and the licences of what the programs are built from or ship
# with: the project's own and, as Debian's packages give them, those of the libraries compiled
# in (and, on Windows, of the runtime DLLs).
if(WIN32)
  configure_file(packaging/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  set(qm_third_party nlohmann-json3-dev libspdlog-dev libfmt-dev
                     gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev)
else()
  configure_file(packaging/README-linux.txt.in README.txt @ONLY)
  set(qm_third_party nlohmann-json3-dev libspdlog-dev libfmt-dev)
endif()
install(FILES "${CMAKE_BINARY_DIR}/README.txt" DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
foreach(package ${qm_third_party})
  if(EXISTS "/usr/share/doc/${package}/copyright")
    install(FILES "/usr/share/doc/${package}/copyright" DESTINATION licenses RENAME ${package}.txt)
  else()
    message(WARNING "/usr/share/doc/${package}/copyright is missing: the packages leave out its licence")
  endif()
endforeach()

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Quillomarvence plugin with the stand-in server server-sim and level-preview")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(qm_package_system windows-x64)
else()
  set(CPACK_GENERATOR TGZ)
  set(qm_package_system linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${qm_package_system}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
# Operators need no debug information.
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
# A source package, should anyone make one, leaves the build folders and the repository out.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\.git/")
include(CPack)
