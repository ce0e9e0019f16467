# The project's version where an operator sees it, and what the Windows files carry besides their
# code:
# - qm_project_version: a target whose header project_version.h (generated below the build
#   folder) gives the version to the programs' --version;
# - qm_version_resource(<target> PRODUCT <name> DESCRIPTION <line>): the version in the target's
#   file, which plugins.list reads: on Windows a version resource, which the file's properties show
#   too; elsewhere an ELF note (cmake/linux/version_note.cpp.in);
# - qm_utf8_code_page(<target>): on Windows, the application manifest that selects the UTF-8 code
#   page for the program's narrow text.

set(QM_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/project_version.h.in"
               "${QM_GENERATED_DIR}/version/project_version.h" @ONLY)
add_library(qm_project_version INTERFACE)
target_include_directories(qm_project_version INTERFACE "${QM_GENERATED_DIR}/version")

if(WIN32)
  # Resource scripts (.rc) are compiled by the toolchain's resource compiler.
  enable_language(RC)
endif()

function(qm_version_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRODUCT;DESCRIPTION" "")
  if(NOT arg_PRODUCT OR NOT arg_DESCRIPTION OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qm_version_resource(${target} PRODUCT <name> DESCRIPTION <line>)")
  endif()
  if(NOT WIN32)
    set(note "${QM_GENERATED_DIR}/notes/${target}_version_note.cpp")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/linux/version_note.cpp.in" "${note}" @ONLY)
    target_sources(${target} PRIVATE "${note}")
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(QM_RC_FILE_TYPE VFT_APP)
    set(QM_RC_FILE_NAME "${name}.exe")
  else()
    set(QM_RC_FILE_TYPE VFT_DLL)
    set(QM_RC_FILE_NAME "${name}.dll")
  endif()
  set(QM_RC_INTERNAL_NAME "${name}")
  set(QM_RC_PRODUCT "${arg_PRODUCT}")
  set(QM_RC_DESCRIPTION "${arg_DESCRIPTION}")
  # Four numbers, a missing one 0: 1.0.0 is 1,0,0,0.
  set(numbers "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers "${PROJECT_VERSION_${part}}")
    endif()
  endforeach()
  string(REPLACE ";" "," QM_RC_VERSION_NUMBERS "${numbers}")
  file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" copyright REGEX "^Copyright " LIMIT_COUNT 1)
  set(QM_RC_COPYRIGHT "${copyright}, MIT License")
  set(script "${QM_GENERATED_DIR}/resources/${target}_version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/version_info.rc.in" "${script}" @ONLY)
  qm_add_resource_script(${target} "${script}")
endfunction()

function(qm_utf8_code_page target)
  if(NOT WIN32)
    return()
  endif()
  set(QM_RC_MANIFEST "${PROJECT_SOURCE_DIR}/cmake/windows/utf8_code_page.manifest")
  set(script "${QM_GENERATED_DIR}/resources/${target}_manifest.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/utf8_code_page.rc.in" "${script}" @ONLY)
  qm_add_resource_script(${target} "${script}")
  # The compiled script holds the manifest's bytes: a changed manifest compiles it again.
  set_property(SOURCE "${script}" APPEND PROPERTY OBJECT_DEPENDS "${QM_RC_MANIFEST}")
endfunction()

# The target's resource scripts are compiled in an object library of their own, <target>_resources:
# the resource compiler takes none of the C++ options the target itself is compiled with.
function(qm_add_resource_script target script)
  if(NOT TARGET ${target}_resources)
    add_library(${target}_resources OBJECT)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_resources>)
  endif()
  target_sources(${target}_resources PRIVATE "${script}")
endfunction()
