# cmake -DTEMPLATE=... -DPCRE2_LICENCE=... -DSQLITE_HEADER=... -DTOOLCHAIN_COPYRIGHT=... -DOUTPUT=...
#       -P WriteNotices.cmake
#
# Writes the package's third-party notices: TEMPLATE with the SQLite version
# read from SQLITE_HEADER (when there is one) and PCRE2's licence, the file
# PCRE2_LICENCE of the sources it is built from, in full, and the terms of the
# toolchain's run-time parts from TOOLCHAIN_COPYRIGHT (optional).
foreach(variable IN ITEMS TEMPLATE PCRE2_LICENCE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "WriteNotices.cmake needs -D${variable}=...")
  endif()
endforeach()
set(SQLITE_VERSION "(the one installed on the build machine)")
if(EXISTS "${SQLITE_HEADER}")
  file(STRINGS "${SQLITE_HEADER}" version_line REGEX "^#define SQLITE_VERSION[ \t]+\"")
  if(version_line MATCHES "\"([^\"]+)\"")
    set(SQLITE_VERSION "${CMAKE_MATCH_1}")
  endif()
endif()
get_filename_component(pcre2_root "${PCRE2_LICENCE}" DIRECTORY)
file(STRINGS "${pcre2_root}/src/pcre2.h.generic" version_lines REGEX "^#define PCRE2_(MAJOR|MINOR)[ \t]")
string(REGEX REPLACE ".*PCRE2_MAJOR[ \t]+([0-9]+).*PCRE2_MINOR[ \t]+([0-9]+).*" "\\1.\\2" PCRE2_VERSION "${version_lines}")
file(READ "${PCRE2_LICENCE}" PCRE2_LICENCE_TEXT)
# The toolchain's run-time terms: Debian's copyright file of mingw-w64.
set(TOOLCHAIN_COPYRIGHT_NAME "${TOOLCHAIN_COPYRIGHT}")
set(TOOLCHAIN_COPYRIGHT_TEXT "See the copyright notices of the mingw-w64 project.")
if(EXISTS "${TOOLCHAIN_COPYRIGHT}")
  file(READ "${TOOLCHAIN_COPYRIGHT}" TOOLCHAIN_COPYRIGHT_TEXT)
endif()
file(READ "${TEMPLATE}" template)
string(CONFIGURE "${template}" text @ONLY)
file(WRITE "${OUTPUT}" "${text}")
