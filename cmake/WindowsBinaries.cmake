# Settings for every Windows binary of the project.
if(MINGW)
  # Nothing of the mingw run-time may be needed beside our DLLs: only Windows
  # system DLLs and the C run-time are imported.
  add_link_options(-static -static-libgcc -static-libstdc++
                   -Wl,--dynamicbase -Wl,--nxcompat -Wl,--enable-stdcall-fixup)
elseif(MSVC)
  add_link_options(/DYNAMICBASE /NXCOMPAT)
endif()
# Binaries land side by side, so a test or host finds the DLLs in its own folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

# target_version_resource(TARGET DESCRIPTION): a version resource for a DLL.
function(target_version_resource target description)
  set(VERSION_NAME ${target})
  set(VERSION_DESCRIPTION "${description}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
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
