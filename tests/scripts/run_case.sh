#!/usr/bin/env bash
# Runs one script case through qovarun and compares what it prints with the expected files beside it.
#
#   run_case.sh QOVARUN CASE.pas
#
# CASE.out     expected standard output (required; the timing lines are left out with --no-timing, and
#              errors are the lines of the window's log, without source positions: --window-lines)
# CASE.args    extra qovarun arguments, one per line (so an event text may hold spaces)
# CASE.in      standard input (Readln); without it standard input is empty
# CASE.err     expected standard error (the chat command datagrams); without it standard error is not checked
# CASE.status  expected exit status; without it 0
#
# The case runs in a fresh temporary folder so that the database file and anything else the bot writes
# into its current folder never leaks from one case into another or into the source tree.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 QOVARUN CASE.pas" >&2
  exit 2
fi
qovarun=$1
case_file=$2
if [ ! -x "$qovarun" ]; then
  echo "qovarun not found or not executable: $qovarun" >&2
  exit 2
fi
if [ ! -f "$case_file" ]; then
  echo "case not found: $case_file" >&2
  exit 2
fi

case_dir=$(cd "$(dirname "$case_file")" && pwd)
name=$(basename "$case_file" .pas)
base=$case_dir/$name
if [ ! -f "$base.out" ]; then
  echo "missing expected output $base.out" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qova-case.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The script name in the log lines is the file name, so the copy keeps it.
cp "$case_file" "$work/$name.pas"

args=()
if [ -f "$base.args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    args+=("$line")
  done < "$base.args"
fi
input=/dev/null
if [ -f "$base.in" ]; then
  input=$base.in
fi
expected_status=0
if [ -f "$base.status" ]; then
  expected_status=$(tr -d ' \t\r\n' < "$base.status")
fi

(cd "$work" && exec "$qovarun" --no-timing --window-lines "${args[@]}" "$name.pas") \
  < "$input" > "$work/stdout" 2> "$work/stderr"
status=$?

failed=0
if ! cmp -s "$base.out" "$work/stdout"; then
  echo "standard output differs (--- expected, +++ actual):"
  diff -u --label "$name.out" --label "actual stdout" "$base.out" "$work/stdout"
  failed=1
fi
if [ -f "$base.err" ] && ! cmp -s "$base.err" "$work/stderr"; then
  echo "standard error differs (--- expected, +++ actual):"
  diff -u --label "$name.err" --label "actual stderr" "$base.err" "$work/stderr"
  failed=1
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  failed=1
fi
if [ $failed -ne 0 ] && [ ! -f "$base.err" ] && [ -s "$work/stderr" ]; then
  echo "standard error was:"
  cat "$work/stderr"
fi
exit $failed
