#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer into build/test
# and runs the whole suite. Extra arguments go to ctest (for example -R tst_pc1).
# The whole suite also builds the fuzz targets (clang, build/fuzz) and runs each briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
source "$root/scripts/packages.sh"
"$root/scripts/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
"$root/scripts/ensure-vsftpd.sh" >/dev/null
# Line tables only: the sanitizers' reports keep file and line, the build loses a quarter of its time.
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DTARNEL_SANITIZE=ON >/dev/null
cmake --build "$root/build/test"
# Before ctest, so its summary stays the last line.
if [ $# -eq 0 ]; then
    "$root/scripts/fuzz.sh" --check
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$root/build/test"
ctest --output-on-failure -j2 "$@"
