#!/bin/sh
# Builds the libFuzzer targets with clang (build-fuzz) and runs each over its seed files from the
# shared test data. The arguments go to every target, e.g. -runs=20000 or -max_total_time=600.
# New inputs go to build-fuzz/corpus/<target>, findings to build-fuzz/findings/; the shared test
# data is only read.
set -e
cd "$(dirname "$0")/.."
data=${TIV_TESTDATA:-../shared/testdata}
[ $# -gt 0 ] || set -- -runs=20000
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTIV_FUZZ=ON
cmake --build build-fuzz --target tiv_fuzzers
mkdir -p build-fuzz/findings

# fuzz TARGET ARGUMENTS... runs the target over the folders in $seeds; stops at a finding.
fuzz() {
  target=$1
  shift
  mkdir -p "build-fuzz/corpus/$target"
  log="build-fuzz/findings/$target.log"
  echo "== $target"
  # shellcheck disable=SC2086
  if ! "build-fuzz/fuzz/$target" "$@" -artifact_prefix="build-fuzz/findings/$target-" \
    "build-fuzz/corpus/$target" $seeds >"$log" 2>&1; then
    tail -n 60 "$log"
    exit 1
  fi
  grep -E '^(Done|#[0-9]+ *DONE)' "$log" || tail -n 3 "$log"
}

seeds="$data/sndh/ice"
fuzz fuzz_ice_depack "$@"
seeds="$data/sndh/plain $data/sndh/ice"
fuzz fuzz_sndh_header "$@"
fuzz fuzz_sndh_loader "$@"
seeds="$data/modules $data/tfmx"
fuzz fuzz_module_info "$@"
seeds="$data/whittaker"
fuzz fuzz_dw_layout "$@"
seeds="$data/fc"
fuzz fuzz_fc_replay "$@"
seeds="$data/hippel"
fuzz fuzz_hippel_replay "$@"
seeds="$data/tfmx"
fuzz fuzz_tfmx_replay "$@"
fuzz fuzz_tfmx_pair "$@"
seeds="$data/tsd"
fuzz fuzz_tsd_replay "$@"
fuzz fuzz_tsd_plugin "$@"
seeds=
fuzz fuzz_ini "$@"
fuzz fuzz_playlist "$@"
