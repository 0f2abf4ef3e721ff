# cmake -DDEF_FILE=... -DSIGNATURES=... -DHEADER=... -DPREFIX=... -DTABLE=... -DDLL_HEADER=... -P WriteExportTable.cmake
#
# Reads a DLL's .def and the .signatures file beside it, which gives each
# export's result kind and argument kinds, one line each:
#
#   4   long  Hstrlen(str)
#
# and fails, naming the line, unless the two agree: the same ordinals under
# the same names, and four bytes of stack per argument for each export's
# Name@bytes. Then writes a C++ header (in namespace exports) with
#
#   - struct TABLE: a __stdcall pointer per export, named after it, with
#     TABLE::Bind(module), which binds each by ordinal and throws naming the
#     first that is missing, and TABLE::BindPresent(module), which leaves the
#     missing ones null;
#   - kTABLESignatures: ordinal, name, argument bytes and kinds of each, for
#     the tests of the built DLL's export table;
#   - static_asserts that each export, as DLL_HEADER declares it, takes that
#     many arguments of those kinds and gives a result of its kind.
#
# Every argument is passed as the 32 bits the host gives (a word is widened
# by the host, narrowed by the DLL). Results: word is std::int16_t, long
# std::int32_t, ptr an address in 32 bits.
cmake_minimum_required(VERSION 3.20)
foreach(variable IN ITEMS DEF_FILE SIGNATURES HEADER PREFIX TABLE DLL_HEADER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "WriteExportTable.cmake needs -D${variable}=...")
  endif()
endforeach()

get_filename_component(def_name "${DEF_FILE}" NAME)
get_filename_component(signatures_name "${SIGNATURES}" NAME)

# The .def: Name@bytes @ordinal.
file(STRINGS "${DEF_FILE}" def_lines)
set(dll_name "")
set(def_ordinals "")
foreach(line IN LISTS def_lines)
  if(line MATCHES "^[ \t]*LIBRARY[ \t]+([^ \t]+)")
    set(dll_name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)@([0-9]+)[ \t]+@([0-9]+)")
    set(ordinal ${CMAKE_MATCH_3})
    set(def_name_${ordinal} "${CMAKE_MATCH_1}")
    set(def_bytes_${ordinal} "${CMAKE_MATCH_2}")
    list(APPEND def_ordinals ${ordinal})
  endif()
endforeach()
if(def_ordinals STREQUAL "")
  message(FATAL_ERROR "${DEF_FILE} has no exports written as Name@bytes @ordinal")
endif()

set(argument_kinds long word ptr str)
set(result_kinds void long word ptr)
set(cxx_result_void "void")
set(cxx_result_long "std::int32_t")
set(cxx_result_word "std::int16_t")
set(cxx_result_ptr "std::uint32_t")

# The .signatures file: ordinal result Name(kinds).
file(STRINGS "${SIGNATURES}" signature_lines)
set(signature_ordinals "")
set(line_number 0)
foreach(line IN LISTS signature_lines)
  math(EXPR line_number "${line_number} + 1")
  set(where "${SIGNATURES}:${line_number}")
  if(line MATCHES "^[ \t]*(#.*)?$")
    continue()
  endif()
  if(NOT line MATCHES "^[ \t]*([0-9]+)[ \t]+([a-z]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)\\(([a-z \t]*)\\)[ \t]*(#.*)?$")
    message(FATAL_ERROR "${where}: not \"ordinal result Name(argument kinds)\": ${line}")
  endif()
  set(ordinal ${CMAKE_MATCH_1})
  set(result ${CMAKE_MATCH_2})
  set(name ${CMAKE_MATCH_3})
  string(STRIP "${CMAKE_MATCH_4}" arguments)
  string(REGEX REPLACE "[ \t]+" ";" arguments "${arguments}")
  if(NOT result IN_LIST result_kinds)
    message(FATAL_ERROR "${where}: ${name} gives \"${result}\", not one of ${result_kinds}")
  endif()
  foreach(kind IN LISTS arguments)
    if(NOT kind IN_LIST argument_kinds)
      message(FATAL_ERROR "${where}: ${name} takes \"${kind}\", not one of ${argument_kinds}")
    endif()
  endforeach()
  if(ordinal IN_LIST signature_ordinals)
    message(FATAL_ERROR "${where}: ordinal ${ordinal} is given twice")
  endif()
  if(NOT DEFINED def_name_${ordinal})
    message(FATAL_ERROR "${where}: ${name} is at ordinal ${ordinal}, which ${def_name} leaves empty")
  endif()
  if(NOT def_name_${ordinal} STREQUAL name)
    message(FATAL_ERROR "${where}: ordinal ${ordinal} is ${name} here but ${def_name_${ordinal}} in ${def_name}")
  endif()
  list(LENGTH arguments count)
  math(EXPR bytes "4 * ${count}")
  if(NOT bytes EQUAL def_bytes_${ordinal})
    message(FATAL_ERROR "${where}: ${name} takes ${count} arguments (${bytes} bytes) "
                        "but ${def_name} gives ${name}@${def_bytes_${ordinal}}")
  endif()
  list(APPEND signature_ordinals ${ordinal})
  set(result_${ordinal} ${result})
  set(arguments_${ordinal} "${arguments}")
endforeach()
foreach(ordinal IN LISTS def_ordinals)
  if(NOT ordinal IN_LIST signature_ordinals)
    message(FATAL_ERROR "${SIGNATURES}: no line for ${def_name_${ordinal}} (ordinal ${ordinal} of ${def_name})")
  endif()
endforeach()

set(members "")
set(bindings "")
set(signatures "")
set(checks "")
foreach(ordinal IN LISTS def_ordinals)
  set(name "${def_name_${ordinal}}")
  set(result "${result_${ordinal}}")
  set(cxx_arguments "")
  set(check_arguments "")
  foreach(kind IN LISTS arguments_${ordinal})
    list(APPEND cxx_arguments "std::uint32_t")
    list(APPEND check_arguments "::hostkit::signature_check::Argument<::hostkit::ExportKind::k_${kind}>()")
  endforeach()
  list(JOIN cxx_arguments ", " cxx_arguments)
  list(JOIN check_arguments ", " check_arguments)
  list(JOIN arguments_${ordinal} " " kinds)
  string(APPEND members "  /* @${ordinal}: ${result} ${name}(${kinds}) */\n")
  string(APPEND members "  ${cxx_result_${result}}(__stdcall* ${name})(${cxx_arguments}) = nullptr;\n")
  string(APPEND bindings
         "    ::hostkit::BindExport(module, \"${dll_name}\", ${ordinal}, \"${name}\", binding, &table.${name});\n")
  string(APPEND signatures "    {${ordinal}, \"${name}\", ${def_bytes_${ordinal}}, \"${result}\", \"${kinds}\"},\n")
  string(APPEND checks
         "static_assert(::hostkit::signature_check::Gives<decltype(::${name}(${check_arguments}))>("
         "::hostkit::ExportKind::k_${result}),\n              \"${name}: ${signatures_name} and ${DLL_HEADER} differ\");\n")
endforeach()

set(guard "${PREFIX}_EXPORTS_H")
set(text "/* Generated at build time from ${signatures_name}, checked against ${def_name}. */\n")
string(APPEND text "#ifndef ${guard}\n#define ${guard}\n\n")
string(APPEND text "#include <cstdint>\n\n#include \"${DLL_HEADER}\"\n#include \"hostkit/export_binding.h\"\n\n")
string(APPEND text "namespace exports {\n\n")
string(APPEND text "/* The exports of ${dll_name} as a host calls them: __stdcall, by ordinal, each\n")
string(APPEND text "   argument passed as the 32 bits that the host gives. */\n")
string(APPEND text "struct ${TABLE} {\n")
string(APPEND text "${members}\n")
string(APPEND text "  /* Every export; throws, naming the first one whose ordinal is empty. */\n")
string(APPEND text "  static ${TABLE} Bind(const ::hostkit::HostModule& module) {\n")
string(APPEND text "    return Bound(module, ::hostkit::Binding::kEvery);\n  }\n")
string(APPEND text "  /* The exports that the module has; the others are left null (an older ${dll_name}). */\n")
string(APPEND text "  static ${TABLE} BindPresent(const ::hostkit::HostModule& module) {\n")
string(APPEND text "    return Bound(module, ::hostkit::Binding::kPresent);\n  }\n")
string(APPEND text "  /* Bind(module) into this table: for a fixture that holds the module and calls\n")
string(APPEND text "     the exports by their names. */\n")
string(APPEND text "  void BindEvery(const ::hostkit::HostModule& module) { *this = Bind(module); }\n")
string(APPEND text "  static ${TABLE} Bound(const ::hostkit::HostModule& module, ::hostkit::Binding binding) {\n")
string(APPEND text "    ${TABLE} table;\n${bindings}    return table;\n  }\n};\n\n")
string(APPEND text "/* Each export's ordinal, name, argument bytes, result kind and argument kinds. */\n")
string(APPEND text "inline constexpr ::hostkit::ExportSignature k${TABLE}Signatures[] = {\n${signatures}};\n\n")
string(APPEND text "/* ${signatures_name} agrees with ${DLL_HEADER}. */\n${checks}\n")
string(APPEND text "}  // namespace exports\n\n#endif\n")

file(WRITE "${HEADER}" "${text}")
