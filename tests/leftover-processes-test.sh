#!/bin/bash
# leftover-processes-test.sh CHECK: runs the leftover check CHECK as ctest runs it, after a pretend
# test run, on processes that run started and processes started beside it, from the build tree (the
# current folder), as by someone who tries the program or works there while the tests run. What
# the run started is named and ended wherever it went; what was started beside it is left alone,
# and the check passes for it. All of it happens in a session of its own, started here: the check
# can take nothing outside it.
set -u
check=$1
sleep=$(command -v sleep)
setsid=$(command -v setsid)

# What the pretend run's tests leave running (started from the pretend ctest).
#   daemon-env   went to /, replaced its environment and left its parent: ctest's session and group
#   daemon-mark  went to /, left ctest's session and its parent: the mark in its environment
#   child-bare   went to /, replaced its environment, left ctest's session: still ctest's child
started_by_tests=(daemon-env daemon-mark child-bare)
# What is started beside it, without the mark (from the terminal that runs the pretend ctest).
#   in-tree      another terminal, working in the build tree
#   tree-program another terminal, a program of the build tree
#   other-job    the same terminal, another job (ctest's session, not its group), left its parent
#   pipe-end     the other end of `ctest | ...`: ctest's session and group, its parent the terminal
started_beside=(in-tree tree-program other-job pipe-end)

# sleeper NAME PROGRAM [PREFIX...]: becomes PROGRAM sleeping for five minutes, run through PREFIX
# (env, setsid), after noting its pid in NAME.pid and saying it is ready. Run it in a subshell.
sleeper() {
  exec "${@:3}" "$BASH" -c 'echo $$ >"$1.pid" && echo "$1" >"$2" &&
    exec "$3" 300 </dev/null >/dev/null 2>&1' sleeper "$dir/$1" "$dir/ready" "$2"
}

# The pretend ctest: marks what its tests start as CTestCustom.cmake marks a real run, and runs the
# check twice when told to: first with the tests' processes and those beside them, then with those
# beside them alone.
pretend_ctest() {
  TIV_TEST_RUN=$(</proc/sys/kernel/random/uuid)
  export TIV_TEST_RUN
  exec >"$dir/ctest.out" 2>&1
  (cd / && sleeper daemon-env "$sleep" env -i &)
  (cd / && sleeper daemon-mark "$sleep" "$setsid" &)
  (cd / && sleeper child-bare "$sleep" env -i "$setsid") &
  read -r <"$dir/go"
  "$check" "$dir/first.log"
  echo $? >"$dir/first.status"
  "$check" "$dir/second.log"
  echo $? >"$dir/second.status"
  echo >"$dir/done"
}

# The terminal, a session leader with job control: runs the pretend ctest as a job, piped into
# a process beside it, and starts the others beside it once the tests' processes run.
terminal() {
  set -m
  mkfifo "$dir/ready" "$dir/go" "$dir/done"
  exec 3<>"$dir/ready"
  "$BASH" "$0" "$check" ctest "$dir" | sleeper pipe-end "$sleep" &
  (cd "$dir" && sleeper in-tree "$sleep" "$setsid") &
  (cd / && sleeper tree-program "$dir/sleep" "$setsid") &
  ( (cd "$dir" && sleeper other-job "$sleep") &)
  local name
  for name in "${started_by_tests[@]}" "${started_beside[@]}"; do
    read -r -u 3
  done
  echo >"$dir/go"
  read -r <"$dir/done"
}

# Whether the process runs (a zombie has ended).
runs() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null && [[ ${stat##*) } != Z* ]]
}

# Ends the sleepers that still run, by their recorded pids.
clean_up() {
  local file pid program
  for file in "$dir"/*.pid; do
    pid=$(<"$file")
    program=$(readlink "/proc/$pid/exe" 2>/dev/null)
    if [ "$program" = "$sleep" ] || [ "$program" = "$dir/sleep" ]; then
      kill -KILL "$pid"
    fi
  done
  rm -rf "$dir"
}

if (($# == 3)); then
  dir=$3
  case $2 in
  ctest) pretend_ctest ;;
  terminal) terminal ;;
  esac
  exit
fi

dir=$(mktemp -d "$PWD/leftover-processes.XXXXXX")
trap clean_up EXIT
cp "$sleep" "$dir/sleep"
# A stale run mark would make every process of the real run look like another run's.
env -u TIV_TEST_RUN "$setsid" -w "$BASH" "$0" "$check" terminal "$dir" </dev/null

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
[ "$(<"$dir/first.status")" = 1 ] || fail "the check passed though the tests left processes"
[ "$(<"$dir/second.status")" = 0 ] || fail "the check failed when only processes beside the tests ran"
for name in "${started_by_tests[@]}"; do
  pid=$(<"$dir/$name.pid")
  grep -q "pid $pid " "$dir/first.log" || fail "$name (pid $pid), started by the tests, was not named"
  runs "$pid" && fail "$name (pid $pid), started by the tests, still runs"
done
for name in "${started_beside[@]}"; do
  pid=$(<"$dir/$name.pid")
  grep -qs "pid $pid " "$dir/first.log" "$dir/second.log" &&
    fail "$name (pid $pid), started beside the tests, was named"
  runs "$pid" || fail "$name (pid $pid), started beside the tests, was ended"
done
if ((failed)); then
  cat "$dir/ctest.out"
  for name in "${started_by_tests[@]}" "${started_beside[@]}"; do
    echo "$name: pid $(<"$dir/$name.pid")"
  done
fi
exit $failed
