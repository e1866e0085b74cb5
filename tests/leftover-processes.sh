#!/bin/bash
# leftover-processes.sh [LOG]: run by ctest after the tests (CTEST_CUSTOM_POST_TEST), as its child.
# Fails when a process that the tests started still lives. Such a process started after ctest and
#  - descends from ctest (other than this check),
#  - or carries this run's mark, TIV_TEST_RUN, in its environment: CTestCustom.cmake puts a fresh
#    one into ctest's own environment before the tests start, so every test and what it starts has
#    it,
#  - or, having replaced its environment (daemons may), carries no mark but still shares ctest's
#    session and process group and was adopted (its parent lies outside that session): the
#    session's own processes, such as the other end of `ctest | tee`, have their parents inside it.
# Nothing else is taken, whatever its program or folder: what is started meanwhile in another
# terminal or as another job lacks the mark and ctest's process group, and a process of another run
# carries that run's mark. Those found are named, appended to LOG and killed, so that the next run
# starts clean.
log=${1:-}
mark=${TIV_TEST_RUN:+TIV_TEST_RUN=$TIV_TEST_RUN}
self=$$
cd / # nothing this check runs works in the build tree

# Sets state, parent, group, session and start from /proc/PID/stat (the name in parentheses may
# hold blanks).
read_stat() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  local fields
  read -r -a fields <<<"${stat##*) }"
  state=${fields[0]}
  parent=${fields[1]}
  group=${fields[2]}
  session=${fields[3]}
  start=${fields[19]}
}

# Sets line to how the process descends: "check" from this check, "ctest" from ctest, else "".
descent() {
  local p=$1 state parent group session start
  line=
  while ((p > 1)); do
    ((p == self)) && line=check && return
    ((p == PPID)) && line=ctest && return
    read_stat "$p" || return
    p=$parent
  done
}

read_stat "$PPID" || exit 1
ctest_start=$start ctest_group=$group ctest_session=$session
# ctest and what runs it (a wrapper started in the same tick looks started after it).
ancestors=" "
for ((p = PPID; p > 1; p = parent)); do
  ancestors+="$p "
  read_stat "$p" || break
done

# Whether the process was started by the tests, given its group, session and parent.
started_by_tests() {
  local pid=$1 its_group=$2 its_session=$3 its_parent=$4 line entry state parent group session start
  descent "$pid"
  [ "$line" = ctest ] && return 0
  [ "$line" = check ] && return 1
  local -a environment
  mapfile -d "" -t environment 2>/dev/null <"/proc/$pid/environ"
  for entry in "${environment[@]}"; do
    [[ $entry == TIV_TEST_RUN=* ]] && { [ "$entry" = "$mark" ]; return; }
  done
  ((its_group == ctest_group && its_session == ctest_session)) || return 1
  read_stat "$its_parent" && ((session != ctest_session))
}

leftovers() {
  local dir pid state parent group session start
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [[ $ancestors == *" $pid "* ]] && continue
    read_stat "$pid" && ((start >= ctest_start)) || continue
    [ "$state" = Z ] && continue # it has ended; only its parent's wait is missing
    started_by_tests "$pid" "$group" "$session" "$parent" && echo "$pid"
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
