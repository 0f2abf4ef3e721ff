# PCRE2, the regular-expression engine of the hosts' search, built from the
# sources that tools/fetch-pcre2.sh unpacks (Debian's source package pcre2),
# as the static 8-bit library `pcre2`, without JIT. Its own build files are
# not used: the generic config.h and pcre2.h that it ships for builds without
# autotools are copied into the build tree, as its NON-AUTOTOOLS-BUILD says.
set(PCRE2_SOURCE_DIR "${PROJECT_SOURCE_DIR}/build/deps/pcre2" CACHE PATH "PCRE2's unpacked sources")
if(NOT EXISTS "${PCRE2_SOURCE_DIR}/src/pcre2_compile.c")
  message(FATAL_ERROR "No PCRE2 sources in ${PCRE2_SOURCE_DIR}: run tools/install-deps.sh "
                      "(or tools/fetch-pcre2.sh), or set PCRE2_SOURCE_DIR")
endif()

set(pcre2_generated "${CMAKE_BINARY_DIR}/pcre2")
configure_file("${PCRE2_SOURCE_DIR}/src/config.h.generic" "${pcre2_generated}/config.h" COPYONLY)
configure_file("${PCRE2_SOURCE_DIR}/src/pcre2.h.generic" "${pcre2_generated}/pcre2.h" COPYONLY)
configure_file("${PCRE2_SOURCE_DIR}/src/pcre2_chartables.c.dist" "${pcre2_generated}/pcre2_chartables.c" COPYONLY)

set(pcre2_sources "${pcre2_generated}/pcre2_chartables.c")
foreach(name IN ITEMS auto_possess compile config context convert dfa_match error extuni find_bracket jit_compile
                      maketables match match_data newline ord2utf pattern_info script_run serialize string_utils
                      study substitute substring tables ucd valid_utf xclass)
  list(APPEND pcre2_sources "${PCRE2_SOURCE_DIR}/src/pcre2_${name}.c")
endforeach()
add_library(pcre2 STATIC ${pcre2_sources})
target_include_directories(pcre2 PUBLIC "${pcre2_generated}" PRIVATE "${PCRE2_SOURCE_DIR}/src")
# With Unicode, for libraries in UTF-8: their expressions read characters,
# and their letters have Unicode's other case.
target_compile_definitions(pcre2 PUBLIC PCRE2_CODE_UNIT_WIDTH=8 PCRE2_STATIC PRIVATE HAVE_CONFIG_H SUPPORT_UNICODE)
# Its own code, held to its own warnings.
target_compile_options(pcre2 PRIVATE $<IF:$<C_COMPILER_ID:MSVC>,/w,-w>)
