# Export tables and import libraries from .def files.
#
# Each DLL's .def file is the one place where its ordinals are set. Entries are
# written with their __stdcall decoration (Name@bytes), which records how many
# 32-bit arguments each export takes; the exported names are undecorated.

# Links TARGET with DEF_FILE as its export table.
function(target_export_table target def_file)
  get_filename_component(def_file "${def_file}" ABSOLUTE)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${def_file}")
  if(MSVC)
    # The Microsoft linker matches an undecorated .def name to its decorated
    # symbol by itself, so the decoration is dropped.
    file(READ "${def_file}" def_text)
    string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" def_text "${def_text}")
    set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.def")
    file(WRITE "${generated}" "${def_text}")
    target_sources(${target} PRIVATE "${generated}")
  else()
    target_sources(${target} PRIVATE "${def_file}")
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
endfunction()

# Makes an import library NAME that binds to DLL_NAME by ordinal only, from the
# DLL's own .def file. Callers of NAME link their references to the ordinals.
function(add_ordinal_import_library name def_file dll_name)
  get_filename_component(def_file "${def_file}" ABSOLUTE)
  file(STRINGS "${def_file}" def_lines)
  set(def_text "LIBRARY ${dll_name}\nEXPORTS\n")
  foreach(line IN LISTS def_lines)
    if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*@[0-9]+)[ \t]+@([0-9]+)")
      string(APPEND def_text "  ${CMAKE_MATCH_1} @${CMAKE_MATCH_2} NONAME\n")
    endif()
  endforeach()
  set(ordinal_def "${CMAKE_CURRENT_BINARY_DIR}/${name}.ordinals.def")
  file(WRITE "${ordinal_def}" "${def_text}")

  if(MSVC)
    set(import_lib "${CMAKE_CURRENT_BINARY_DIR}/${name}.lib")
    add_custom_command(OUTPUT "${import_lib}"
      COMMAND lib /nologo /machine:x86 "/def:${ordinal_def}" "/out:${import_lib}"
      DEPENDS "${ordinal_def}" "${def_file}" VERBATIM)
  else()
    if(NOT CMAKE_DLLTOOL)
      find_program(CMAKE_DLLTOOL NAMES dlltool REQUIRED)
    endif()
    set(import_lib "${CMAKE_CURRENT_BINARY_DIR}/lib${name}.a")
    add_custom_command(OUTPUT "${import_lib}"
      COMMAND "${CMAKE_DLLTOOL}" --kill-at --def "${ordinal_def}" --dllname "${dll_name}"
              --output-lib "${import_lib}"
      DEPENDS "${ordinal_def}" "${def_file}" VERBATIM)
  endif()
  add_custom_target(${name}_import_lib DEPENDS "${import_lib}")
  add_library(${name} INTERFACE)
  add_dependencies(${name} ${name}_import_lib)
  target_link_libraries(${name} INTERFACE "${import_lib}")
endfunction()

# Makes an interface library NAME whose users include <NAME.h>, a header
# generated at build time from DEF_FILE that names each ordinal as
# PREFIX_ORDINAL_<export> (cmake/WriteOrdinalsHeader.cmake).
function(add_ordinals_header name def_file prefix)
  get_filename_component(def_file "${def_file}" ABSOLUTE)
  set(header_dir "${CMAKE_BINARY_DIR}/generated/ordinals")
  set(header "${header_dir}/${name}.h")
  set(script "${PROJECT_SOURCE_DIR}/cmake/WriteOrdinalsHeader.cmake")
  add_custom_command(OUTPUT "${header}"
    COMMAND "${CMAKE_COMMAND}" "-DDEF_FILE=${def_file}" "-DHEADER=${header}" "-DPREFIX=${prefix}" -P "${script}"
    DEPENDS "${def_file}" "${script}"
    COMMENT "Naming the ordinals of ${def_file}" VERBATIM)
  add_custom_target(${name}_header DEPENDS "${header}")
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE "${header_dir}")
  add_dependencies(${name} ${name}_header)
endfunction()

# Makes an interface library NAME whose users include <NAME.h>, the typed
# table of the DLL's exports (struct exports::TABLE and its binding by
# ordinal), generated at build time from the NAME.signatures file beside
# DEF_FILE (cmake/WriteExportTable.cmake). A .signatures file that disagrees
# with the .def, or with DLL_HEADER, fails the build.
function(add_export_table name def_file prefix table dll_header)
  get_filename_component(def_file "${def_file}" ABSOLUTE)
  string(REGEX REPLACE "\\.def$" ".signatures" signatures "${def_file}")
  if(NOT EXISTS "${signatures}")
    message(FATAL_ERROR "${def_file} has no .signatures file beside it (${signatures})")
  endif()
  set(header_dir "${CMAKE_BINARY_DIR}/generated/exports")
  set(header "${header_dir}/${name}.h")
  set(script "${PROJECT_SOURCE_DIR}/cmake/WriteExportTable.cmake")
  add_custom_command(OUTPUT "${header}"
    COMMAND "${CMAKE_COMMAND}" "-DDEF_FILE=${def_file}" "-DSIGNATURES=${signatures}" "-DHEADER=${header}"
            "-DPREFIX=${prefix}" "-DTABLE=${table}" "-DDLL_HEADER=${dll_header}" -P "${script}"
    DEPENDS "${def_file}" "${signatures}" "${script}"
    COMMENT "Checking ${signatures} against ${def_file}" VERBATIM)
  # Built with everything, so that a disagreement fails every build.
  add_custom_target(${name}_header ALL DEPENDS "${header}")
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE "${header_dir}")
  if(WIN32)
    target_link_libraries(${name} INTERFACE hostkit)
  endif()
  add_dependencies(${name} ${name}_header)
endfunction()

# The file beside a .def that lists what its DLL may import: NAME.def has
# NAME.imports.
function(imports_file_of out_var def_file)
  get_filename_component(def_file "${def_file}" ABSOLUTE)
  string(REGEX REPLACE "\\.def$" ".imports" imports_file "${def_file}")
  if(NOT EXISTS "${imports_file}")
    message(FATAL_ERROR "${def_file} has no list of allowed imports beside it (${imports_file})")
  endif()
  set(${out_var} "${imports_file}" PARENT_SCOPE)
endfunction()

# A test that reads the built DLL's headers: its exports are exactly the .def's
# ordinals under undecorated names, it imports only the DLLs listed beside its
# .def, and it is built with ASLR and DEP.
function(add_export_table_check target def_file)
  if(NOT CMAKE_OBJDUMP)
    return()
  endif()
  get_filename_component(def_file "${def_file}" ABSOLUTE)
  imports_file_of(imports_file "${def_file}")
  add_test(NAME ${target}_export_table
    COMMAND sh "${PROJECT_SOURCE_DIR}/tools/check-dll.sh" "${CMAKE_OBJDUMP}" "$<TARGET_FILE:${target}>" "${def_file}"
            "${imports_file}")
endfunction()

# A test that DLL imports from the DLL of IMPORTED_DEF exactly the exports
# named, each by ordinal and none by name.
function(add_ordinal_imports_check test_name target imported_def)
  if(NOT CMAKE_OBJDUMP)
    return()
  endif()
  get_filename_component(imported_def "${imported_def}" ABSOLUTE)
  add_test(NAME ${test_name}
    COMMAND sh "${PROJECT_SOURCE_DIR}/tools/check-ordinal-imports.sh" "${CMAKE_OBJDUMP}" "$<TARGET_FILE:${target}>"
            "${imported_def}" ${ARGN})
endfunction()

# Import libraries of DLL_NAME for hosts of other builds, made from its .def
# in OUTPUT_DIR: libNAME.dll.a for mingw-w64 by GNU dlltool, and NAME.lib for
# Visual C++ by llvm-dlltool. Both bind each __stdcall name (_Hstrlen@4) to
# the undecorated export (Hstrlen). The Visual C++ one is in the short import
# format that Microsoft's lib.exe writes: GNU dlltool's archive of assembled
# objects has no safe-exception-handler mark, and an x86 link with /SAFESEH
# refuses it. Sets OUT_VAR to the files made.
function(add_def_import_libraries name def_file dll_name output_dir out_var)
  get_filename_component(def_file "${def_file}" ABSOLUTE)
  if(NOT CMAKE_DLLTOOL)
    find_program(CMAKE_DLLTOOL NAMES dlltool REQUIRED)
  endif()
  find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 PATHS /usr/lib/llvm-14/bin)
  set(mingw_lib "${output_dir}/lib${name}.dll.a")
  set(msvc_lib "${output_dir}/${name}.lib")
  # dlltool names the members after --temp-prefix and two symbols after
  # --output-lib as it is given: both are kept free of the build folder.
  file(MAKE_DIRECTORY "${output_dir}")
  set(commands
    COMMAND "${CMAKE_DLLTOOL}" --kill-at --def "${def_file}" --dllname "${dll_name}" --temp-prefix "${name}"
            --output-lib "lib${name}.dll.a")
  set(outputs "${mingw_lib}")
  if(LLVM_DLLTOOL)
    list(APPEND commands COMMAND "${LLVM_DLLTOOL}" -m i386 --kill-at -d "${def_file}" -D "${dll_name}" -l "${msvc_lib}")
    list(APPEND outputs "${msvc_lib}")
  else()
    message(WARNING "No llvm-dlltool: the package has no Visual C++ import library of ${dll_name}")
  endif()
  add_custom_command(OUTPUT ${outputs} ${commands}
    DEPENDS "${def_file}"
    WORKING_DIRECTORY "${output_dir}"
    COMMENT "Import libraries of ${dll_name} from ${def_file}" VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
