#!/bin/bash
# every-test-launched.sh CTEST BUILD LAUNCHER: fails, naming them, when tests of the build tree
# BUILD do not run under the test launcher LAUNCHER (a test whose command is no program built here
# names the launcher first itself). The tests are listed from a folder of its own: a listing
# writes into the folder it is run for, and ctest may be running in BUILD.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
echo "subdirs(\"$2\")" >"$dir/CTestTestfile.cmake"
"$1" --test-dir "$dir" -N -V >"$dir/list" 2>&1 || { cat "$dir/list"; exit 1; }
count=0 unlaunched=0 command=
while IFS= read -r line; do
  case $line in
  [0-9]*": Test command: "*) command=${line#*: Test command: } ;;
  "  Test"*"#"[0-9]*": "*)
    ((++count))
    if [[ $command != "$3" && $command != "$3 "* ]]; then
      echo "not run under the test launcher: ${line#*: } ($command)"
      ((++unlaunched))
    fi
    ;;
  esac
done <"$dir/list"
echo "$count tests, $unlaunched of them not run under the test launcher"
((count > 0 && unlaunched == 0))
