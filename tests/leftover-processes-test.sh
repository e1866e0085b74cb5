#!/bin/bash
# leftover-processes-test.sh CTEST LAUNCHER: a pretend run of ctest over pretend tests, each run
# under the test launcher LAUNCHER as every real test is. ctest is started by a script as
# tools/run-tests.sh and CI start it: without job control, so the script, ctest and the tests share
# one process group. One test leaves processes that left it every way a daemon can; while it runs,
# the same script starts processes beside it, as by someone who tries the program or works in the
# build tree meanwhile. What the test started is named, ended and fails the run; what was started
# beside it is left alone. A test that leaves nothing keeps how it ended (its exit status or its
# signal), and a test that ctest stops at its timeout is ended with all that it started.
set -u
ctest=$1
launcher=$2
sleep=$(command -v sleep)
setsid=$(command -v setsid)

# What the leaving test leaves running, holding ctest's output pipe open:
#   setsid-env      left its session and its parent and replaced its environment (setsid -f env -i)
#   daemon-env      went to /, replaced its environment and left its parent: the test's session
#                   and process group
#   daemon-session  went to /, left its session and its parent
#   ignores-term    left its parent, ignores SIGTERM
started_by_test=(setsid-env daemon-env daemon-session ignores-term)
# What the script that runs ctest starts beside it, once the test's processes run:
#   other-job       a job of the same script that left its parent, `( sleep 62 & )`: ctest's
#                   session and process group
#   in-tree         another session, working in the build tree
#   tree-program    another session, a program of the build tree
started_beside=(other-job in-tree tree-program)
# The pretend tests and how ctest must find each ended.
tests=(leaves:Failed tidy:Passed exits:Skipped "crashes:Exception: SegFault" stopped:Timeout)

# sleeper NAME PROGRAM [PREFIX...]: becomes PROGRAM sleeping for five minutes, run through PREFIX
# (env, setsid, ...), after noting its pid in NAME.pid and saying it is ready.
sleeper() {
  exec "${@:3}" "$BASH" -c 'echo $$ >"$1/$2.pid" && echo "$2" >"$1/ready" && exec "$3" 300 </dev/null' \
    sleeper "$dir" "$1" "$2"
}
ignoring_term=("$BASH" -c 'trap "" TERM && exec "$@"' ignoring-term)

# The pretend tests.
pretend_test() {
  case $1 in
  leaves)
    (cd / && sleeper setsid-env "$sleep" "$setsid" -f env -i)
    (cd / && sleeper daemon-env "$sleep" env -i &)
    (cd / && sleeper daemon-session "$sleep" "$setsid" &)
    (sleeper ignores-term "$sleep" "${ignoring_term[@]}" &)
    read -r <"$dir/go"
    ;;
  tidy) ("$sleep" 0.5 &) ;; # ends by itself just after the test
  exits) exit 3 ;;
  crashes)
    ulimit -c 0
    kill -SEGV $$
    ;;
  stopped)
    echo $$ >"$dir/stopped.pid"
    (sleeper stopped-daemon "$sleep" "${ignoring_term[@]}" &)
    exec "$sleep" 300
    ;;
  esac
}

# Reads what is ready until each named sleeper is.
declare -A ready
await() {
  local name line
  for name; do
    while [ -z "${ready[$name]:-}" ]; do
      read -r -u 3 line && ready[$line]=1
    done
  done
}

# The script that runs ctest, and starts the processes beside it while the leaving test runs.
run() {
  exec 3<>"$dir/ready"
  "$ctest" --test-dir "$dir/run" -j${#tests[@]} --output-on-failure >"$dir/ctest.out" 2>&1 &
  local ctest_pid=$!
  await "${started_by_test[@]}"
  (sleeper other-job "$sleep" >/dev/null 2>&1 &)
  (cd "$dir" && sleeper in-tree "$sleep" "$setsid" >/dev/null 2>&1 &)
  (cd / && sleeper tree-program "$dir/sleep" "$setsid" >/dev/null 2>&1 &)
  await "${started_beside[@]}"
  echo >"$dir/go"
  wait "$ctest_pid"
  echo $? >"$dir/ctest.status"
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

if (($# == 5)); then
  dir=$4
  case $3 in
  test) pretend_test "$5" ;;
  run) run ;;
  esac
  exit
fi

dir=$(mktemp -d "$PWD/leftover-processes.XXXXXX")
trap clean_up EXIT
cp "$sleep" "$dir/sleep"
mkfifo "$dir/ready" "$dir/go"
mkdir "$dir/run"
log=$dir/run/Testing/Temporary/LeftoverProcesses.log
for entry in "${tests[@]}"; do
  name=${entry%%:*}
  echo "add_test($name \"$launcher\" \"$log\" \"$BASH\" \"$0\" \"$ctest\" \"$launcher\" test \"$dir\" $name)"
done >"$dir/run/CTestTestfile.cmake"
cat >>"$dir/run/CTestTestfile.cmake" <<EOF
set_tests_properties(leaves PROPERTIES TIMEOUT 60)
set_tests_properties(exits PROPERTIES SKIP_RETURN_CODE 3)
set_tests_properties(stopped PROPERTIES TIMEOUT 3)
EOF
"$BASH" "$0" "$ctest" "$launcher" run "$dir" "" </dev/null

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
[ "$(<"$dir/ctest.status")" != 0 ] || fail "the run passed though a test left processes"
for entry in "${tests[@]}"; do
  grep -Eq "Test +#[0-9]+: ${entry%%:*} \.+ *(\*\*\*)?${entry#*:}( |$)" "$dir/ctest.out" ||
    fail "the test ${entry%%:*} did not end as $(printf %q "${entry#*:}")"
done
[ "$(grep -c '^==' "$log")" = 1 ] && grep -q "^== .* test $dir leaves):$" "$log" ||
  fail "the log does not name the leaving test alone"
for name in "${started_by_test[@]}"; do
  pid=$(<"$dir/$name.pid")
  grep -q "pid $pid " "$log" || fail "$name (pid $pid), started by the test, was not named in the log"
  grep -q "pid $pid " "$dir/ctest.out" || fail "$name (pid $pid), started by the test, was not named in its output"
  runs "$pid" && fail "$name (pid $pid), started by the test, still runs"
done
for name in "${started_beside[@]}"; do
  pid=$(<"$dir/$name.pid")
  grep -qs "pid $pid " "$log" && fail "$name (pid $pid), started beside the tests, was named"
  runs "$pid" || fail "$name (pid $pid), started beside the tests, was ended"
done
# ctest goes on at once from a test it stops; what the test started goes within the launcher's
# grace.
for name in stopped stopped-daemon; do
  pid=$(<"$dir/$name.pid")
  for ((i = 0; i < 100; ++i)); do runs "$pid" && sleep 0.1 || break; done
  runs "$pid" && fail "$name (pid $pid), of the test ctest stopped, still runs"
done
if ((failed)); then
  cat "$dir/ctest.out" "$log"
  for name in "${started_by_test[@]}" "${started_beside[@]}" stopped stopped-daemon; do
    echo "$name: pid $(<"$dir/$name.pid")"
  done
fi
exit $failed
