# Run by cpack after it has made the ZIP (CPACK_POST_BUILD_SCRIPTS): writes
# the ZIP again with its files in name order. CPack's archive generators add
# the staged files in the order the file system lists them, which differs
# from one file system to the next; the entries' time and the time zone are
# fixed already (cmake/PackageTimes.cmake.in), and CMake's archiver takes
# them from the environment the same way.
foreach(variable IN ITEMS CPACK_PACKAGE_FILES CPACK_TEMPORARY_DIRECTORY CPACK_PACKAGE_FILE_NAME)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "SortPackageEntries.cmake runs under cpack, which sets ${variable}")
  endif()
endforeach()
# The staged folder is the ZIP's top-level folder; entries are named from its
# parent, as CPack names them.
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
get_filename_component(staged "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
if(NOT top STREQUAL CPACK_PACKAGE_FILE_NAME)
  message(FATAL_ERROR "The staged package ${CPACK_TEMPORARY_DIRECTORY} is not named ${CPACK_PACKAGE_FILE_NAME}")
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${staged}" "${staged}/${CPACK_PACKAGE_FILE_NAME}/*")
list(SORT entries)
list(JOIN entries "\n" listing)
set(listing_file "${staged}/${CPACK_PACKAGE_FILE_NAME}.entries")
file(WRITE "${listing_file}" "${listing}\n")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip "--files-from=${listing_file}"
    WORKING_DIRECTORY "${staged}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Could not write ${package} again in name order")
  endif()
endforeach()
file(REMOVE "${listing_file}")
