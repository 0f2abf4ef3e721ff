# cmake -DWORK_DIR=... -P TestWriteExportTable.cmake
#
# The check of a .signatures file against its .def: each case is a .def and a
# .signatures file for a DLL of two exports, and the fault WriteExportTable.cmake
# must name (or, when empty, a header it must write).
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED WORK_DIR)
  message(FATAL_ERROR "TestWriteExportTable.cmake needs -DWORK_DIR=...")
endif()
set(writer "${CMAKE_CURRENT_LIST_DIR}/WriteExportTable.cmake")
set(agreeing_def "LIBRARY sample.dll\nEXPORTS\n  Open@0 @1\n  Find@12 @3\n")
set(agreeing_signatures "# a comment\n1 long Open()\n\n3 word Find(str long ptr)  # the one search\n")

# name | .def | .signatures | what the failure says ("" for none)
set(cases
  "agreeing|${agreeing_def}|${agreeing_signatures}|"
  "too few arguments|${agreeing_def}|1 long Open()\n3 word Find(str long)\n|takes 2 arguments (8 bytes) but sample.def gives Find@12"
  "too many arguments|${agreeing_def}|1 long Open(long)\n3 word Find(str long ptr)\n|takes 1 arguments (4 bytes) but sample.def gives Open@0"
  "another name at the ordinal|${agreeing_def}|1 long Open()\n3 word Search(str long ptr)\n|ordinal 3 is Search here but Find in sample.def"
  "an ordinal the .def leaves empty|${agreeing_def}|1 long Open()\n2 word Find(str long ptr)\n|Find is at ordinal 2, which sample.def leaves empty"
  "an export left out|${agreeing_def}|1 long Open()\n|no line for Find (ordinal 3 of sample.def)"
  "an ordinal given twice|${agreeing_def}|1 long Open()\n1 long Open()\n3 word Find(str long ptr)\n|ordinal 1 is given twice"
  "an unknown argument kind|${agreeing_def}|1 long Open()\n3 word Find(str int ptr)\n|Find takes \"int\""
  "an unknown result kind|${agreeing_def}|1 char Open()\n3 word Find(str long ptr)\n|Open gives \"char\""
  "a line of another form|${agreeing_def}|1 long Open\n3 word Find(str long ptr)\n|not \"ordinal result Name(argument kinds)\"")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 def_text)
  list(GET fields 2 signatures_text)
  list(LENGTH fields count)
  set(expected "")
  if(count GREATER 3)
    list(GET fields 3 expected)
  endif()
  file(WRITE "${WORK_DIR}/sample.def" "${def_text}")
  file(WRITE "${WORK_DIR}/sample.signatures" "${signatures_text}")
  file(REMOVE "${WORK_DIR}/sample_exports.h")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DDEF_FILE=${WORK_DIR}/sample.def" "-DSIGNATURES=${WORK_DIR}/sample.signatures"
            "-DHEADER=${WORK_DIR}/sample_exports.h" -DPREFIX=SAMPLE -DTABLE=Sample -DDLL_HEADER=sample.h -P "${writer}"
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
  string(REGEX REPLACE "[ \t\r\n]+" " " errors "${errors}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0 OR NOT EXISTS "${WORK_DIR}/sample_exports.h")
      message(SEND_ERROR "${name}: refused: ${errors}")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    file(READ "${WORK_DIR}/sample_exports.h" header)
    foreach(wanted IN ITEMS "struct Sample {" "std::int32_t(__stdcall* Open)() = nullptr;"
                            "std::int16_t(__stdcall* Find)(std::uint32_t, std::uint32_t, std::uint32_t) = nullptr;"
                            "BindExport(module, \"sample.dll\", 3, \"Find\", binding, &table.Find);"
                            "{3, \"Find\", 12, \"word\", \"str long ptr\"},")
      string(FIND "${header}" "${wanted}" at)
      if(at EQUAL -1)
        message(SEND_ERROR "${name}: the header lacks ${wanted}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  else()
    string(FIND "${errors}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1 OR EXISTS "${WORK_DIR}/sample_exports.h")
      message(SEND_ERROR "${name}: expected a failure saying \"${expected}\", got (${result}) ${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failed")
endif()
