#!/bin/sh
# The resident memory of tarnolux left alone: the library shown, nothing playing, no input. It runs
# on an X server and a session bus of its own, from a scratch home whose library holds the shared
# modules (a first start adds them; the start measured shows them), and samples the resident size
# every SAMPLE seconds. Prints one "seconds kilobytes" line per sample, then the growth.
#
#   bench/idle-memory.sh                        an hour, the program of ./build
#   bench/idle-memory.sh 600 build-asan/SourceCode/tarnolux
#   SAMPLE=10 bench/idle-memory.sh 1200
#   TIV_TESTDATA=/elsewhere/testdata bench/idle-memory.sh
#
# A program that keeps nothing it does not need grows by little more than its first minute's
# warming up (caches, fonts, the style's icons) and then stays flat: compare "after the first
# minute" between two builds.
set -e
seconds=${1:-3600}
program=$(realpath "${2:-$(dirname "$0")/../build/SourceCode/tarnolux}")
# A session bus of its own, for the player's media controls.
if [ -z "$IDLE_MEMORY_BUS" ]; then
    IDLE_MEMORY_BUS=1 exec dbus-run-session -- sh "$(realpath "$0")" "$seconds" "$program"
fi
sample=${SAMPLE:-30}
testdata=${TIV_TESTDATA:-$(realpath "$(dirname "$0")/../..")/shared/testdata}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
[ -d "$testdata/modules" ] || { echo "no modules in $testdata (set TIV_TESTDATA)" >&2; exit 2; }

scratch=$(mktemp -d /tmp/tarnolux-idle-XXXXXX)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

mkdir -p "$scratch/home" "$scratch/run" "$scratch/config" "$scratch/data" "$scratch/cache"
chmod 700 "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" SDL_AUDIODRIVER=dummy
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# An X server with a window manager, as on a desktop.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
pids="$!"
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
openbox >/dev/null 2>&1 &
pids="$pids $!"

# The first start adds the modules to the library (and plays the last); once the saved library
# stops growing it is ended, and saves.
set --
for module in "$testdata"/modules/*/*; do
    case "$module" in *.txt) ;; *) set -- "$@" "$module" ;; esac
done
"$program" "$@" >"$scratch/first.log" 2>&1 &
first=$!
records() { grep -c "<key>tbcol1</key>" "$XDG_CONFIG_HOME/tarnolux/tarnolux.plist" 2>/dev/null || true; }
last=0
steady=0
for _ in $(seq 300); do
    sleep 1
    now=$(records)
    if [ "${now:-0}" -gt 0 ] && [ "$now" = "$last" ]; then steady=$((steady + 1)); else steady=0; fi
    last=$now
    [ "$steady" -ge 5 ] && break
done
kill -TERM "$first"
wait "$first" || true

"$program" >"$scratch/idle.log" 2>&1 &
pid=$!
pids="$pids $pid"
# Measured from the moment the playlist window is up.
for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Playlist$' >/dev/null 2>&1 && break
    sleep 0.2
done
if ! xdotool search --onlyvisible --name '^Playlist$' >/dev/null 2>&1; then
    echo "the playlist window did not show:" >&2
    cat "$scratch/first.log" "$scratch/idle.log" >&2
    exit 1
fi

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }
start=$(date +%s)
first_kb=$(rss)
minute_kb=""
echo "# seconds resident_kB"
while :; do
    now=$(($(date +%s) - start))
    kb=$(rss)
    [ -n "$kb" ] || { echo "the program ended:" >&2; cat "$scratch/idle.log" >&2; exit 1; }
    echo "$now $kb"
    [ -z "$minute_kb" ] && [ "$now" -ge 60 ] && minute_kb=$kb && minute_at=$now
    [ "$now" -ge "$seconds" ] && break
    sleep "$sample"
done
echo "# start $first_kb kB, end $kb kB after $now s"
if [ -n "$minute_kb" ] && [ "$now" -gt "$minute_at" ]; then
    echo "# after the first minute: $((kb - minute_kb)) kB in $((now - minute_at)) s," \
        "$(((kb - minute_kb) * 1000 / (now - minute_at))) B/s"
fi
