#!/bin/sh
# Checks the sources' format and shell scripts (tools/check-sources.sh), then
# builds and runs every test: the portable cores natively under AddressSanitizer
# and UBSan, the fuzz targets for a bounded time, then the DLLs under Wine.
# Tests labelled "timing" (add_project_test's TIMING_SENSITIVE) run alone,
# after the others, so a loaded machine does not skew what they measure.
set -eu
cd "$(dirname "$0")/.."
sh tools/install-deps.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}

sh tools/check-sources.sh

cmake --preset native-ci
cmake --build build/native -j "$jobs"
(cd build/native && ctest --output-on-failure -j "$jobs" -LE timing && ctest --output-on-failure -j 1 -L timing)

# Run with sh, so a clone that lost the mode bit still fuzzes; a missing
# script is an error, never a silent skip.
if [ ! -f tools/run-fuzzers.sh ]; then
    echo "tools/run-fuzzers.sh is missing" >&2
    exit 1
fi
cmake --preset fuzz
cmake --build build/fuzz -j "$jobs"
sh tools/run-fuzzers.sh build/fuzz "$fuzz_seconds"

cmake --preset mingw-ci
cmake --build build/mingw -j "$jobs"
(cd build/mingw && ctest --output-on-failure -j "$jobs" -LE timing && ctest --output-on-failure -j 1 -L timing)

# The release ZIP, unpacked and used on its own in a fresh Wine prefix, and
# made again from a second build in a folder of its own: the same bytes.
cmake --preset mingw-ci -B build/release-check -DBUILD_TESTING=OFF
cmake --build build/release-check -j "$jobs" --target package_contents
sh tools/check-package.sh build/mingw build/release-check
