# Fails unless a library exports exactly the names listed for it here: every one of them, and no
# other; a program that runs the host, SimHostServices and no other name of the project's own. The host library exports the plugin interface (ark_api.h and host_extensions.h, marked
# ARKAPI_API) and nothing of the host behind it (its loader, hook registry, page-protection seam,
# the generator's state), nor of the game, the console, spdlog or fmt; the plugin exports nothing.
# The names are read as the loader sees them: the dynamic symbol table of the ELF library, the
# export table of the DLL.
# Usage: cmake -DFORMAT=elf -DNM=<nm> -DLIBRARY=<file> -DEXPORTS=<host|plugin|program> -P host_library_exports.cmake
#        cmake -DFORMAT=pe -DOBJDUMP=<objdump> -DLIBRARY=<file> -DEXPORTS=<host|plugin|program> -P host_library_exports.cmake
cmake_minimum_required(VERSION 3.25)

# The plugin interface by the names plugins import. The DLL also exports the type information and
# virtual tables of the two marked interface classes; the ELF library emits neither, as nothing in
# it needs them.
set(host_elf
  _ZN6ArkApi8GetHooksEv
  _ZN6ArkApi11GetCommandsEv
  _ZN6ArkApi10GetAddressERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE
  _ZN6ArkApi10GetAddressEPKvRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE
  _ZN6ArkApi11GetLogSinksEv
  _ZN6ArkApi5Tools13GetCurrentDirB5cxx11Ev
  _ZN6ArkApi17ReportLoadFailureERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE
  _ZN8Platform4RandEv)
set(host_pe ${host_elf}
  _ZTIN6ArkApi6IHooksE
  _ZTVN6ArkApi6IHooksE
  _ZTIN6ArkApi9ICommandsE
  _ZTVN6ArkApi9ICommandsE)
set(plugin_elf "")
set(plugin_pe "")

# A program that runs the host (server-sim) exports SimHostServices, the table the host library
# forwards a plugin's calls to. A DLL-importing Windows program exports it alone. An ELF program
# also exports what the libraries and the plugin must share with it, one copy for all: the
# template instances, type information and data of libstdc++, fmt, spdlog and libedit (hidden,
# the plugin and the host would get two copies of one object or type), and the linker's own
# names. None of those names is the project's: none names a namespace or a type of the project.
set(program_pe SimHostServices)
set(program_own_names
  "(^|[^A-Za-z0-9_])(sim|qm|ArkApi|Game|Platform|Quillomarvence)::"
  "(^|[^A-Za-z0-9_])(APlayerController|APrimalDinoCharacter|AShooterPlayerController|FDinoBaseLevelWeightEntry|FLinearColor|FString|FMemory|TArray)([^A-Za-z0-9_]|$)")

if(NOT EXPORTS MATCHES "^(host|plugin|program)$")
  message(FATAL_ERROR "EXPORTS is host, plugin or program, not '${EXPORTS}'")
endif()

if(FORMAT STREQUAL "elf" AND EXPORTS STREQUAL "program")
  # Demangled, one name a line after its value and type, so that the project's names show.
  execute_process(COMMAND ${NM} -D --defined-only --demangle ${LIBRARY}
                  OUTPUT_VARIABLE table RESULT_VARIABLE failed ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "cannot read ${LIBRARY}: ${error}")
  endif()
  string(REPLACE ";" "," table "${table}")
  string(REPLACE "[" "<" table "${table}")
  string(REPLACE "]" ">" table "${table}")
  string(REPLACE "\n" ";" lines "${table}")
  set(count 0)
  set(problems "")
  set(has_table FALSE)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    math(EXPR count "${count} + 1")
    if(name STREQUAL "SimHostServices")
      set(has_table TRUE)
      continue()
    endif()
    foreach(own IN LISTS program_own_names)
      if(name MATCHES "${own}")
        list(APPEND problems "a name of the project's own: ${name}")
        break()
      endif()
    endforeach()
  endforeach()
  if(NOT has_table)
    list(APPEND problems "missing: SimHostServices")
  endif()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "${LIBRARY} exports ${count} names:\n  ${text}")
  endif()
  message(STATUS "${LIBRARY} exports ${count} names, of the project's own SimHostServices alone")
  return()
endif()

if(FORMAT STREQUAL "elf")
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                  OUTPUT_VARIABLE table RESULT_VARIABLE failed ERROR_VARIABLE error)
elseif(FORMAT STREQUAL "pe")
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                  OUTPUT_VARIABLE table RESULT_VARIABLE failed ERROR_VARIABLE error)
else()
  message(FATAL_ERROR "FORMAT is elf or pe, not '${FORMAT}'")
endif()
if(failed)
  message(FATAL_ERROR "cannot read ${LIBRARY}: ${error}")
endif()

# One exported name per list element. ELF: "<value> <type> <name>" lines. PE: the lines
# "\t[<ordinal>] <name>" of the name table, which ends at the first empty line; the import
# tables after it name what the DLL takes from others.
# Brackets and semicolons would change how CMake splits the text into a list: they become
# characters of no meaning to it first.
set(exported "")
string(REPLACE ";" "," table "${table}")
string(REPLACE "[" "<" table "${table}")
string(REPLACE "]" ">" table "${table}")
string(REPLACE "\n" ";" lines "${table}")
set(in_name_table FALSE)
foreach(line IN LISTS lines)
  if(FORMAT STREQUAL "elf")
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
      list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^<Ordinal/Name Pointer> Table")
    set(in_name_table TRUE)
  elseif(in_name_table)
    if(line MATCHES "^[ \t]*$")
      break()
    elseif(line MATCHES "^[ \t]*< *[0-9]+> ([^ ]+)$")
      list(APPEND exported "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

set(expected ${${EXPORTS}_${FORMAT}})
set(problems "")
foreach(name IN LISTS expected)
  if(NOT name IN_LIST exported)
    list(APPEND problems "missing: ${name}")
  endif()
endforeach()
foreach(name IN LISTS exported)
  if(NOT name IN_LIST expected)
    list(APPEND problems "not in its list: ${name}")
  endif()
endforeach()

list(LENGTH exported count)
if(problems)
  list(LENGTH problems problem_count)
  # The first ones are enough to see what went wrong; a DLL exporting everything has hundreds.
  if(problem_count GREATER 40)
    list(SUBLIST problems 0 40 problems)
    list(APPEND problems "... (${problem_count} in all)")
  endif()
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${LIBRARY} exports ${count} names:\n  ${text}")
endif()
message(STATUS "${LIBRARY} exports ${count} names, exactly its list")
