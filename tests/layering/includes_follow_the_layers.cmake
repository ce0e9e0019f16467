# Fails when a source file includes a folder its layer may not reach: base/ includes nothing of
# sim/ or tools/, and the plugin (src/) nothing of base/, sim/ or tools/. In level-preview, check/
# and picture/ include nothing of each other, preview/ nothing of check/, and none of the three the
# command line (cli). Every such target can name the whole tree by its repository path, so the rule
# is read from the sources themselves; a quoted include that climbs out of its folder ("../") would
# pass by the rule unseen and is refused everywhere.
# Usage: cmake -DSOURCE_DIR=<repository> -P includes_follow_the_layers.cmake
set(rules
  "base|sim|tools"
  "src|base|sim|tools"
  "tools/level_preview/check|tools/level_preview/picture"
  "tools/level_preview/picture|tools/level_preview/check"
  "tools/level_preview/preview|tools/level_preview/check"
  "tools/level_preview/check|tools/level_preview/cli"
  "tools/level_preview/picture|tools/level_preview/cli"
  "tools/level_preview/preview|tools/level_preview/cli")
set(offenders "")
set(count 0)
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" folders "${rule}")
  list(POP_FRONT folders layer)
  list(JOIN folders "|" forbidden)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp"
       "${SOURCE_DIR}/${layer}/*.in")
  foreach(source IN LISTS sources)
    math(EXPR count "${count} + 1")
    file(STRINGS "${source}" lines
         REGEX "^[ \t]*#[ \t]*include[ \t]*([\"<](${forbidden})[/.]|\"([^\"]*/)?\\.\\./)")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
      list(APPEND offenders "${shown}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "includes across the layers:\n  ${text}")
endif()
message(STATUS "${count} source files, each including only what its layer may")
