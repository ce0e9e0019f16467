# Fails when an object file of the plugin's logic carries an initialiser without a priority.
# The attach notice is the module's own unprioritised constructor, and the order among
# unprioritised ones follows the link, so such an initialiser could run after the plugin started.
# Prioritised ones (.init_array.NNNNN) all run before any unprioritised one.
# Usage: cmake -DREADELF=<readelf> -DOBJECTS=<a|b|...> -P no_unordered_initialisers.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(offenders "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${READELF} -SW ${object} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${READELF} could not read ${object}")
  endif()
  if(sections MATCHES "[ \t]\\.(init_array|ctors)[ \t]")
    list(APPEND offenders "${object}")
  endif()
endforeach()
list(LENGTH objects count)
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "initialisers without a priority (make the object constinit):\n  ${text}")
endif()
message(STATUS "${count} object files, none with an initialiser that could run after the attach")
