# cmake -DDEF_FILE=... -DHEADER=... -DPREFIX=... -P WriteOrdinalsHeader.cmake
#
# Writes a C header that names every ordinal of DEF_FILE, so that hosts,
# tests and checks take them from the .def instead of retyping them:
#
#   #define HUGESTR_ORDINAL_Hstrlen 4
#   #define HUGESTR_ORDINAL_LAST 15
#   #define HUGESTR_EXPORTS(X) X(LoadHUGESTR, 1, 4) X(Hstrupr, 2, 4) ...
#
# The last argument of X is the export's argument bytes, from its __stdcall
# decoration.
foreach(variable IN ITEMS DEF_FILE HEADER PREFIX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "WriteOrdinalsHeader.cmake needs -D${variable}=...")
  endif()
endforeach()

file(STRINGS "${DEF_FILE}" def_lines)
get_filename_component(def_name "${DEF_FILE}" NAME)
set(dll_name "")
set(entries "")
set(last 0)
foreach(line IN LISTS def_lines)
  if(line MATCHES "^[ \t]*LIBRARY[ \t]+([^ \t]+)")
    set(dll_name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)@([0-9]+)[ \t]+@([0-9]+)")
    list(APPEND entries "${CMAKE_MATCH_1}:${CMAKE_MATCH_3}:${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_3 GREATER last)
      set(last ${CMAKE_MATCH_3})
    endif()
  endif()
endforeach()
if(entries STREQUAL "")
  message(FATAL_ERROR "${DEF_FILE} has no exports written as Name@bytes @ordinal")
endif()

set(text "/* Generated at build time from ${def_name}, where the ordinals of ${dll_name} are set. */\n")
string(APPEND text "#ifndef ${PREFIX}_ORDINALS_H\n#define ${PREFIX}_ORDINALS_H\n\n")
set(table "")
foreach(entry IN LISTS entries)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 ordinal)
  list(GET entry 2 bytes)
  string(APPEND text "#define ${PREFIX}_ORDINAL_${name} ${ordinal}\n")
  string(APPEND table " \\\n  X(${name}, ${ordinal}, ${bytes})")
endforeach()
string(APPEND text "\n/* The highest ordinal in use; the ones below it that are not named are empty. */\n")
string(APPEND text "#define ${PREFIX}_ORDINAL_LAST ${last}\n\n")
string(APPEND text "/* X(name, ordinal, argument bytes) for every export, in the .def's order. */\n")
string(APPEND text "#define ${PREFIX}_EXPORTS(X)${table}\n\n#endif\n")

file(WRITE "${HEADER}" "${text}")
