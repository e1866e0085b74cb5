#!/bin/sh
# Builds and runs every test twice: an optimised build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer, since the emulator and every file parser meet hostile input; then
# the core alone in its other builds, and the parsers' fuzz targets run a fixed number of inputs each.
set -e
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
ctest --test-dir build --output-on-failure --repeat until-pass:2 -j"$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIV_SANITIZE=ON
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure --repeat until-pass:2 -j"$jobs"
# The core's other builds: run registers kept in memory, and flags computed without the host's.
for variant in TIV_CPU_RUN_IN_MEMORY TIV_CPU_PORTABLE_FLAGS; do
  cmake -S . -B "build-$variant" -G Ninja -DCMAKE_BUILD_TYPE=Release -D"$variant"=ON
  cmake --build "build-$variant" --target cpu68k_check
  ctest --test-dir "build-$variant/tests/cpu68k" --output-on-failure -j"$jobs"
done
# Each target runs 20000 inputs or five minutes, whichever ends first: the routines that synthesise
# whole frames per input (TSD) take far longer per input than the parsers.
tools/fuzz.sh -runs=20000 -max_total_time=300
