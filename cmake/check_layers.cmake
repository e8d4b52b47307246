# cmake -DCXX=c++ -DSTD=-std=c++20 -DSOURCE=file.cpp -DINCLUDES="dir|dir" -DFORBIDDEN="a.h|b.h"
#       -P check_layers.cmake
# Fails when the compiler's dependency list for SOURCE (its own headers, system ones left out)
# names any header in FORBIDDEN, and then shows through which headers each one came in.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
set(flags ${STD})
foreach(dir ${includes})
  list(APPEND flags "-I${dir}")
endforeach()

execute_process(COMMAND ${CXX} ${flags} -MM ${SOURCE}
  OUTPUT_VARIABLE deps RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CXX} -MM ${SOURCE} failed: ${err}")
endif()

# One header a line: the continuation backslashes go, and the target before the colon.
string(REGEX REPLACE "^[^:]*:" "" deps "${deps}")
string(REGEX REPLACE "[ \t]*\\\\\n" ";" deps "${deps}")
string(REGEX REPLACE "[ \t\n]+" ";" deps "${deps}")
list(FILTER deps EXCLUDE REGEX "^$")
list(REMOVE_DUPLICATES deps)
list(REMOVE_AT deps 0) # the source itself
set(found "")
foreach(dep ${deps})
  get_filename_component(name "${dep}" NAME)
  if(name IN_LIST forbidden)
    list(APPEND found "${dep}")
  endif()
endforeach()
if(NOT found)
  list(LENGTH deps count)
  message(STATUS "${SOURCE}: none of ${FORBIDDEN} among the ${count} headers it includes")
  return()
endif()

# -H prints the include tree, one dot of depth per level: the chain that brought each in.
execute_process(COMMAND ${CXX} ${flags} -E -H -o /dev/null ${SOURCE}
  ERROR_VARIABLE tree OUTPUT_QUIET)
string(REGEX MATCHALL "[^\n]+" lines "${tree}")
set(chain "")
foreach(line ${lines})
  foreach(dir ${includes})
    string(FIND "${line}" "${dir}" at)
    if(at GREATER -1)
      string(APPEND chain "  ${line}\n")
      break()
    endif()
  endforeach()
endforeach()
list(JOIN found "\n  " found_text)
message(FATAL_ERROR "${SOURCE} is below these modules but includes their headers:\n"
  "  ${found_text}\nits own headers, by depth:\n${chain}")
