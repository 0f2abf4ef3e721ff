#!/bin/sh
# Builds and runs every test: the portable cores natively under AddressSanitizer
# and UBSan, the fuzz targets for a bounded time, then the DLLs under Wine.
set -eu
cd "$(dirname "$0")/.."
sh tools/install-deps.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}

cmake --preset native-ci
cmake --build build/native -j "$jobs"
(cd build/native && ctest --output-on-failure -j "$jobs")

if [ -x tools/run-fuzzers.sh ]; then
    cmake --preset fuzz
    cmake --build build/fuzz -j "$jobs"
    tools/run-fuzzers.sh build/fuzz "$fuzz_seconds"
fi

cmake --preset mingw-ci
cmake --build build/mingw -j "$jobs"
(cd build/mingw && ctest --output-on-failure -j "$jobs")
