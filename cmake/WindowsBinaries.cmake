# Settings for every Windows binary of the project.
if(MINGW)
  # Nothing of the mingw run-time may be needed beside our DLLs: only Windows
  # system DLLs and the C run-time are imported.
  # No time stamp in a PE header or export table, and no build folder in an
  # object: the same sources give the same bytes wherever they are built.
  add_link_options(-static -static-libgcc -static-libstdc++
                   -Wl,--dynamicbase -Wl,--nxcompat -Wl,--enable-stdcall-fixup -Wl,--no-insert-timestamp)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
elseif(MSVC)
  add_link_options(/DYNAMICBASE /NXCOMPAT)
endif()
# Binaries land side by side, so a test or host finds the DLLs in its own folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

# The holder of the copyright in every binary's version resource and in LICENSE.
set(PROJECT_COPYRIGHT "Copyright (c) 2026 the seektools developers" CACHE INTERNAL "")

# target_version_resource(TARGET DESCRIPTION): the version resource of a DLL
# or program: the project's version, DESCRIPTION, the file's own name and the
# copyright, from the one template cmake/version.rc.in.
function(target_version_resource target description)
  set(VERSION_TARGET ${target})
  set(VERSION_DESCRIPTION "${description}")
  set(VERSION_COMPANY "the seektools developers")
  set(VERSION_COPYRIGHT "${PROJECT_COPYRIGHT}")
  file(READ "${PROJECT_SOURCE_DIR}/cmake/version.rc.in" template)
  string(CONFIGURE "${template}" configured @ONLY)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(rc "${binary_dir}/${target}.version.rc")
  file(GENERATE OUTPUT "${rc}" CONTENT "${configured}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/version.rc.in")
  target_sources(${target} PRIVATE "${rc}")
  set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES GENERATED TRUE)
endfunction()

# add_project_dll(NAME DEF DESCRIPTION SOURCES...): a DLL with a fixed export
# table, named exactly NAME.dll.
function(add_project_dll name def_file description)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/include")
  target_export_table(${name} "${def_file}")
  target_version_resource(${name} "${description}")
  target_project_warnings(${name})
endfunction()
