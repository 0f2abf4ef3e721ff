# The release. `cmake --install` lays it out in one folder and CPack's ZIP
# generator packs that folder as seektools-VERSION-win32.zip:
#
#   bin/       the four DLLs and the two programs, and the launcher that runs
#              the programs under Wine from Linux (libseek, libseek-gui)
#   include/   the public headers
#   lib/       import libraries made from the .def files (libNAME.dll.a for
#              mingw-w64, NAME.lib for Visual C++) and the .def files
#   docs/, samples/, README.md, CHANGELOG.md, LICENSE, THIRD-PARTY-NOTICES.txt
#   SHA256SUMS every other file's SHA-256, as sha256sum -c reads them
#
# Two builds of one commit give the same ZIP, byte for byte: the binaries carry
# no time stamp and no build folder (cmake/WindowsBinaries.cmake) and are
# stripped of their symbols, and every entry has the commit's time.

# The programs' version resources, as the DLLs get theirs from add_project_dll.
target_version_resource(libseek "Searches and edits object libraries from the command line")
target_version_resource(libseek-gui "Searches and edits object libraries in a window")
target_version_resource(libseek-desktop "Holds a Wine prefix's desktop while libseek runs there")

# Folders made by the install have the same modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

set(package_dlls hugestr seekutil tavimgr qxtavi)
set(package_defs "${PROJECT_SOURCE_DIR}/hugestr/hugestr.def" "${PROJECT_SOURCE_DIR}/seekutil/seekutil.def"
                 "${PROJECT_SOURCE_DIR}/tavimgr/tavimgr.def" "${PROJECT_SOURCE_DIR}/qxtavi/qxtavi.def")

if(MINGW)
  # The linker's own import libraries stay out: the ones for hosts are made
  # from the .def files, the one place the exports are set.
  install(TARGETS ${package_dlls} libseek libseek-gui libseek-desktop
    RUNTIME DESTINATION bin
    ARCHIVE DESTINATION lib COMPONENT linker_import_libraries EXCLUDE_FROM_ALL)
  set(package_import_libraries)
  foreach(def_file IN LISTS package_defs)
    get_filename_component(name "${def_file}" NAME_WE)
    add_def_import_libraries(${name} "${def_file}" "${name}.dll" "${CMAKE_BINARY_DIR}/package/lib" libraries)
    list(APPEND package_import_libraries ${libraries})
  endforeach()
  add_custom_target(package_import_libraries ALL DEPENDS ${package_import_libraries})
  install(FILES ${package_import_libraries} DESTINATION lib)
else()
  # Visual C++ links each DLL with its .def: its own import library is the
  # one for hosts.
  install(TARGETS ${package_dlls} libseek libseek-gui libseek-desktop RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
endif()
install(FILES include/hugestr.h include/seekutil.h include/tavimgr.h include/qxtavi.h DESTINATION include)
install(FILES ${package_defs} DESTINATION lib)

# Linux: one launcher, named for the program it runs, beside the scripts that
# it shares with tools/libseek.
foreach(launcher IN ITEMS libseek libseek-gui)
  install(PROGRAMS tools/package-launcher.sh DESTINATION bin RENAME ${launcher})
endforeach()
install(FILES tools/wine-guards.sh DESTINATION bin)
install(PROGRAMS tools/wine-prefix.sh tools/wine-run.sh DESTINATION bin)

install(DIRECTORY docs/ DESTINATION docs)
install(DIRECTORY samples/ DESTINATION samples)
install(FILES README.md CHANGELOG.md LICENSE DESTINATION .)

# The notices that SQLite and PCRE2 ask of a binary distribution, PCRE2's
# licence in full from the sources it was built from.
set(MINGW_COPYRIGHT_FILE "/usr/share/doc/mingw-w64-i686-dev/copyright"
    CACHE FILEPATH "The terms of the mingw-w64 run-time that the binaries link in")
set(notices "${CMAKE_BINARY_DIR}/package/THIRD-PARTY-NOTICES.txt")
add_custom_command(OUTPUT "${notices}"
  COMMAND "${CMAKE_COMMAND}" "-DTEMPLATE=${PROJECT_SOURCE_DIR}/cmake/third-party-notices.txt.in"
          "-DPCRE2_LICENCE=${PCRE2_SOURCE_DIR}/LICENCE" "-DSQLITE_HEADER=${SQLITE_AMALGAMATION_DIR}/sqlite3.h"
          "-DTOOLCHAIN_COPYRIGHT=${MINGW_COPYRIGHT_FILE}" "-DOUTPUT=${notices}" -P "${PROJECT_SOURCE_DIR}/cmake/WriteNotices.cmake"
  DEPENDS "${PROJECT_SOURCE_DIR}/cmake/third-party-notices.txt.in" "${PROJECT_SOURCE_DIR}/cmake/WriteNotices.cmake"
          "${PCRE2_SOURCE_DIR}/LICENCE"
  COMMENT "Writing the third-party notices" VERBATIM)
add_custom_target(package_notices ALL DEPENDS "${notices}")
install(FILES "${notices}" DESTINATION .)

# Everything that the package holds, built by `cmake --build DIR --target
# package_contents` without the tests and benchmarks.
add_custom_target(package_contents)
add_dependencies(package_contents ${package_dlls} libseek libseek-gui libseek-desktop package_notices)
if(TARGET package_import_libraries)
  add_dependencies(package_contents package_import_libraries)
endif()

# Last of all rules, so that it sees every file.
install(CODE "set(PACKAGE_ROOT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")")
install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/WriteChecksums.cmake")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win32")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
# Read by cpack as it runs: the entries' time.
configure_file("${PROJECT_SOURCE_DIR}/cmake/PackageTimes.cmake.in" "${CMAKE_BINARY_DIR}/package/PackageTimes.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/package/PackageTimes.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/SortPackageEntries.cmake")
include(CPack)
