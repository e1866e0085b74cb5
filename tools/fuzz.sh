#!/bin/sh
# Builds the libFuzzer targets with clang (build-fuzz) and runs each over its seed files: from the
# shared test data, from fuzz/seeds, or made from the shared test data in build-fuzz/seeds where a
# target reads another layout. The arguments go to every target, e.g. -runs=20000. With TIV_FUZZ_SECONDS set,
# the targets share that many seconds: each gets an equal share of what the ones before it left.
# New inputs go to build-fuzz/corpus/<target>, findings to build-fuzz/findings/; the shared test
# data is only read.
set -e
cd "$(dirname "$0")/.."
data=${TIV_TESTDATA:-../shared/testdata}
[ $# -gt 0 ] || set -- -runs=20000
# The processor core of the release builds, for the *_release targets: clang cannot build it, so
# it comes from a g++ Release build, the test run's own (TIV_FUZZ_RELEASE_CORE names its cpu68k
# folder) or one made here with g++'s coverage calls, which the targets then count.
core=${TIV_FUZZ_RELEASE_CORE:-}
if [ -z "$core" ]; then
  cmake -S . -B build-fuzz-core -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc \
    -DCMAKE_CXX_COMPILER=g++ -DTIV_CPU_FUZZ_COVERAGE=ON -DTIV_BENCH=OFF
  cmake --build build-fuzz-core --target cpu68k cpu68k_regions
  core=$(pwd)/build-fuzz-core/cpu68k
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTIV_FUZZ=ON "-DTIV_FUZZ_RELEASE_CORE=$core"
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
  # The play targets end with their counts of plays, emulation errors and restarts after them.
  grep -E '^(Done|#[0-9]+ *DONE)|: [0-9]+ plays, ' "$log" || tail -n 3 "$log"
}

# tfmx_seeds TARGET FIRST-BYTES... builds the TFMX target's seed folder from the song/sample
# pairs: each seed is what the targets read, [first byte][split byte][song file][sample file],
# once for every first byte given (the song slot, or the naming and subtune; see the targets).
# The split byte puts exactly the song file ahead of the split. Only the head of each sample
# file goes in: neither target plays samples, so the mutations stay on the song data.
tfmx_seeds() {
  folder=build-fuzz/seeds/$1
  shift
  rm -rf "$folder"
  mkdir -p "$folder"
  for song in "$data"/tfmx/mdat.*; do
    samples=$data/tfmx/smpl.${song##*/mdat.}
    [ -f "$samples" ] || continue
    m=$(wc -c <"$song")
    s=$(wc -c <"$samples")
    [ "$s" -le 2048 ] || s=2048
    # The smallest split byte whose share of song and samples reaches the song file's length,
    # then the samples' length at which that share is exactly the song file. A sample file far
    # shorter than its song file leaves no such byte.
    split=$(((256 * m + m + s - 1) / (m + s)))
    [ "$split" -le 255 ] || continue
    n=$(((256 * m + split - 1) / split - m))
    for first in "$@"; do
      {
        # shellcheck disable=SC2059
        printf "\\$(printf %03o "$first")\\$(printf %03o "$split")"
        cat "$song"
        head -c "$n" "$samples"
      } >"$folder/${song##*/}-$first"
    done
  done
}
# Song slots 1-3; naming 0, 1 and 4 with subtunes 1, 2 and 3.
tfmx_seeds fuzz_tfmx_replay 1 2 3
tfmx_seeds fuzz_tfmx_pair 6 13 22

# play_seeds TARGET FILES... builds a play target's seed folder: what the targets read is the
# listener's settings (12 bytes, see PlayControls in fuzz/PlayHarness.h) and the tune file. Each
# tune goes in twice: with the player's defaults (zero bytes), and with subtune 2 at 17 Hz and
# four play calls a tick, the volume up, channels 0 and 2 muted, the filters off, 60 ticks with
# 40 ms of fade, blocks with a trailing partial frame, and a stop after the twelfth block.
play_seeds() {
  folder=build-fuzz/seeds/$1
  shift
  rm -rf "$folder"
  mkdir -p "$folder"
  for tune in "$@"; do
    { head -c 12 /dev/zero && cat "$tune"; } >"$folder/${tune##*/}-0"
    { printf '\002\005\002\050\005\000\003\000\000\012\312\143' && cat "$tune"; } >"$folder/${tune##*/}-1"
  done
}
play_seeds fuzz_sndh_play "$data"/sndh/plain/* "$data"/sndh/ice/*
play_seeds fuzz_dw_play "$data"/whittaker/* fuzz/seeds/fuzz_dw_play/*

started=$(date +%s)
remaining=18
fuzz fuzz_ice_depack "$data/sndh/ice" "$@"
fuzz fuzz_sndh_header "$data/sndh/plain $data/sndh/ice fuzz/seeds/fuzz_sndh_header" "$@"
fuzz fuzz_sndh_loader "$data/sndh/plain $data/sndh/ice" "$@"
fuzz fuzz_sndh_play build-fuzz/seeds/fuzz_sndh_play "$@"
fuzz fuzz_module_info "$data/modules $data/tfmx" "$@"
fuzz fuzz_dw_layout "$data/whittaker" "$@"
fuzz fuzz_dw_play build-fuzz/seeds/fuzz_dw_play "$@"
# The same on the release core, from what the targets above found as well.
fuzz fuzz_sndh_play_release "build-fuzz/seeds/fuzz_sndh_play build-fuzz/corpus/fuzz_sndh_play" "$@"
fuzz fuzz_dw_play_release "build-fuzz/seeds/fuzz_dw_play build-fuzz/corpus/fuzz_dw_play" "$@"
fuzz fuzz_fc_replay "$data/fc" "$@"
fuzz fuzz_hippel_replay "$data/hippel" "$@"
fuzz fuzz_tfmx_replay build-fuzz/seeds/fuzz_tfmx_replay "$@"
fuzz fuzz_tfmx_pair build-fuzz/seeds/fuzz_tfmx_pair "$@"
fuzz fuzz_tsd_replay "$data/tsd" "$@"
fuzz fuzz_tsd_plugin "$data/tsd" "$@"
fuzz fuzz_ini fuzz/seeds/fuzz_ini "$@"
fuzz fuzz_playlist fuzz/seeds/fuzz_playlist "$@"
fuzz fuzz_playback_answers fuzz/seeds/fuzz_playback_answers "$@"
