#!/bin/bash
# leftover-processes.sh BUILD_DIR [LOG]: run by ctest after the tests (CTEST_CUSTOM_POST_TEST).
# Fails when a process that the test run started still lives: one started after ctest whose
# program lies in the build tree or whose working folder does (ctest starts every test there, and
# what a test starts inherits it), or, for those that leave it (daemons), whose environment holds
# TIV_TEST_TREE=BUILD_DIR when ctest ran with it (tools/run-tests.sh sets it). Processes of other
# build trees, and programs of this one that ran before ctest started, are left alone. Those found
# are named, appended to LOG and killed, so that the next run starts clean.
tree=$(realpath "$1")/
marker="TIV_TEST_TREE=${tree%/}"
log=${2:-}
self=$$
cd / # nothing this check runs works in the build tree

# Sets start and parent from /proc/PID/stat (the name in parentheses may hold blanks).
read_stat() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  local fields=(${stat##*) })
  parent=${fields[1]}
  start=${fields[19]}
}

# Whether the process is this check or descends from it.
ours() {
  local p=$1 start parent
  while ((p > 1)); do
    ((p == self)) && return 0
    read_stat "$p" || return 1
    p=$parent
  done
  return 1
}

read_stat "$PPID" || exit 1
ctest_start=$start
# ctest and what runs it (a wrapper started in the same tick looks started after it).
ancestors=" "
for ((p = PPID; p > 1; p = parent)); do
  ancestors+="$p "
  read_stat "$p" || break
done
leftovers() {
  local dir pid start parent
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [[ $ancestors == *" $pid "* ]] && continue
    read_stat "$pid" && ((start >= ctest_start)) || continue
    if [[ $(readlink "$dir/exe")/ == "$tree"* || $(readlink "$dir/cwd")/ == "$tree"* ]] 2>/dev/null ||
      grep -qxzF "$marker" "$dir/environ" 2>/dev/null; then
      ours "$pid" && continue
      echo "$pid"
    fi
  done
}

# A process whose test has just ended may take a moment to go.
for ((i = 0; i < 50; ++i)); do
  found=$(leftovers)
  [ -z "$found" ] && exit 0
  sleep 0.1
done
{
  echo "== Processes that the tests started still run after them:"
  for pid in $found; do
    read_stat "$pid"
    echo "  pid $pid (parent $parent, in $(readlink "/proc/$pid/cwd")): $(tr '\0' ' ' <"/proc/$pid/cmdline")"
  done 2>/dev/null
} | tee -a ${log:+"$log"}
kill -KILL $found 2>/dev/null
exit 1
