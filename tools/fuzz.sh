#!/bin/sh
# Builds the libFuzzer targets with clang (build-fuzz) and runs each over its seed files from the
# shared test data. The arguments go to every target, e.g. -runs=20000. With TIV_FUZZ_SECONDS set,
# the targets share that many seconds: each gets an equal share of what the ones before it left.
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

# fuzz TARGET SEEDS ARGUMENTS... runs the target over the seed folders (a space-separated list);
# stops at a finding.
fuzz() {
  target=$1
  seeds=$2
  shift 2
  mkdir -p "build-fuzz/corpus/$target"
  log="build-fuzz/findings/$target.log"
  share=
  if [ -n "${TIV_FUZZ_SECONDS:-}" ]; then
    left=$((TIV_FUZZ_SECONDS - ($(date +%s) - started)))
    share=$((left / remaining))
    [ "$share" -ge 1 ] || share=1
    share="-max_total_time=$share"
  fi
  remaining=$((remaining - 1))
  echo "== $target ${share#-}"
  # shellcheck disable=SC2086
  if ! "build-fuzz/fuzz/$target" "$@" $share -artifact_prefix="build-fuzz/findings/$target-" \
    "build-fuzz/corpus/$target" $seeds >"$log" 2>&1; then
    tail -n 60 "$log"
    exit 1
  fi
  grep -E '^(Done|#[0-9]+ *DONE)' "$log" || tail -n 3 "$log"
}

started=$(date +%s)
remaining=13
fuzz fuzz_ice_depack "$data/sndh/ice" "$@"
fuzz fuzz_sndh_header "$data/sndh/plain $data/sndh/ice" "$@"
fuzz fuzz_sndh_loader "$data/sndh/plain $data/sndh/ice" "$@"
fuzz fuzz_module_info "$data/modules $data/tfmx" "$@"
fuzz fuzz_dw_layout "$data/whittaker" "$@"
fuzz fuzz_fc_replay "$data/fc" "$@"
fuzz fuzz_hippel_replay "$data/hippel" "$@"
fuzz fuzz_tfmx_replay "$data/tfmx" "$@"
fuzz fuzz_tfmx_pair "$data/tfmx" "$@"
fuzz fuzz_tsd_replay "$data/tsd" "$@"
fuzz fuzz_tsd_plugin "$data/tsd" "$@"
fuzz fuzz_ini "" "$@"
fuzz fuzz_playlist "" "$@"
