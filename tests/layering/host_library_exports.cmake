# Fails unless the host library exports its interface and nothing else: every host service a
# plugin calls is there, nothing of the game or the console is, and no other name either (the
# host's helpers, the inline code of spdlog and fmt, what a library without export marks would
# show). The names are read as the loader sees them: the dynamic symbol table of the ELF library,
# the export table of the DLL.
# On ELF the standard library's templates that the host instantiates stay visible as well:
# libstdc++ gives its namespace default visibility, so hidden visibility does not reach them.
# Usage: cmake -DFORMAT=elf -DNM=<nm> -DLIBRARY=<file> -P host_library_exports.cmake
#        cmake -DFORMAT=pe -DOBJDUMP=<objdump> -DLIBRARY=<file> -P host_library_exports.cmake
cmake_minimum_required(VERSION 3.25)

# What ark_api.h and host_extensions.h declare, by the names plugins import.
set(services
  _ZN6ArkApi8GetHooksEv
  _ZN6ArkApi11GetCommandsEv
  _ZN6ArkApi10GetAddressERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE
  _ZN6ArkApi10GetAddressEPKvRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE
  _ZN6ArkApi11GetLogSinksEv
  _ZN6ArkApi5Tools13GetCurrentDirB5cxx11Ev
  _ZN6ArkApi17ReportLoadFailureERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE
  _ZN8Platform4RandEv)
# The host's own namespaces: functions, members, vtables and type information.
set(host_name "^_Z(T[VIS])?NK?(6ArkApi|8Platform|3sim)[0-9]")
# The game and the console, which live in the server's own libraries.
set(game_or_console "3sim7Console|20APrimalDinoCharacter|3sim5Spawn|3sim13FMemoryMalloc|3sim13RollBaseLevel|3sim15ParseEntryToken")
set(standard_template "^_ZNK?St|^_ZSt")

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

set(problems "")
foreach(service IN LISTS services)
  if(NOT service IN_LIST exported)
    list(APPEND problems "missing host service ${service}")
  endif()
endforeach()
set(tolerated 0)
foreach(name IN LISTS exported)
  if(name MATCHES "${game_or_console}")
    list(APPEND problems "game or console name exported: ${name}")
  elseif(name MATCHES "${host_name}")
  elseif(FORMAT STREQUAL "elf" AND name MATCHES "${standard_template}")
    math(EXPR tolerated "${tolerated} + 1")
  else()
    list(APPEND problems "not the host's interface: ${name}")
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
message(STATUS "${LIBRARY} exports ${count} names, the host's interface"
               " (${tolerated} of them the standard library's templates)")
