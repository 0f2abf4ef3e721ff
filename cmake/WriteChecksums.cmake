# Run by `cmake --install` after every other rule: writes SHA256SUMS at the
# root of the installed folder (PACKAGE_ROOT), the SHA-256 of every other file
# under it in name order, in the form that `sha256sum -c SHA256SUMS` checks.
if(NOT PACKAGE_ROOT)
  message(FATAL_ERROR "WriteChecksums.cmake needs PACKAGE_ROOT")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${PACKAGE_ROOT}" "${PACKAGE_ROOT}/*")
list(REMOVE_ITEM files SHA256SUMS)
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 "${PACKAGE_ROOT}/${file}" sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE "${PACKAGE_ROOT}/SHA256SUMS" "${sums}")
message(STATUS "Checksums: ${PACKAGE_ROOT}/SHA256SUMS")
