#!/bin/sh
# Builds and runs every test twice: an optimised build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer, since the emulator and every file parser meet hostile input; then
# the core alone in its other builds, and the parsers' fuzz targets for a fixed total time.
set -e
cd "$(dirname "$0")/.."
jobs=$(nproc)
# ctest DIR ARGUMENTS... runs the tests once, then once more those that failed, naming them: a test
# that needs the second run is a fault to mend, not noise. A process that a test left running
# fails the run: the launcher that every test runs under ends it and names it in the log.
run_ctest() {
  dir=$1
  shift
  leftovers="$dir/Testing/Temporary/LeftoverProcesses.log"
  rm -f "$leftovers"
  if ! ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"; then
    echo "== These tests failed and are run once more:"
    cat "$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true
    ctest --test-dir "$dir" --output-on-failure --rerun-failed -j"$jobs" "$@"
  fi
  if [ -s "$leftovers" ]; then
    echo "== The tests left processes running:"
    cat "$leftovers"
    exit 1
  fi
}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
run_ctest build
# The benchmarks are run in the optimised build only.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIV_SANITIZE=ON -DTIV_BENCH=OFF
cmake --build build-asan
(export ASAN_OPTIONS=detect_leaks=0 && run_ctest build-asan)
# The core as hosts without the register reservation and the host-flag code build it: run
# registers kept in memory and flags computed in C++, lightly optimised with its handlers chained.
cmake -S . -B build-core-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIV_CPU_RUN_IN_MEMORY=ON \
  -DTIV_CPU_PORTABLE_FLAGS=ON "-DTIV_CPU_OPTIMIZE=-O1;-foptimize-sibling-calls"
cmake --build build-core-portable --target cpu68k_check
ctest --test-dir build-core-portable/tests/cpu68k --output-on-failure -j"$jobs"
# Each target runs 20000 inputs or its share of ten minutes, whichever ends first: the routines that
# synthesise whole frames per input (TSD) take far longer per input than the parsers. The targets
# that run the release core take it from the optimised build above.
TIV_FUZZ_SECONDS=600 TIV_FUZZ_RELEASE_CORE="$(pwd)/build/cpu68k" tools/fuzz.sh -runs=20000
