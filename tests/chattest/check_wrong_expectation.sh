#!/usr/bin/env bash
# A conversation with wrong expectations fails (exit status 1) and says, for each, the file and line, what
# was expected and what came (or that nothing came); the expectations that hold are not reported.
#   check_wrong_expectation.sh CHATTEST QOVABOT CHAT_FILE
set -u
chattest=$1 bot=$2 file=$3
out=$("$chattest" --bot-program "$bot" --timeout 1 "$file")
status=$?
failed=0
check() {
  if ! grep -qF -- "$1" <<<"$out"; then
    echo "missing from the report: $1" >&2
    failed=1
  fi
}
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1" >&2; failed=1; }
check "$file:7: a different chat command came"
check '    expected: mes ch="lobby" text="Hello, Bob!"'
check '    came:     mes ch="lobby" text="Привет, Bob! Добро пожаловать в lobby."'
check "$file:11: no chat command came within 1 s"
check '    expected: mes ch="main" text="nothing comes"'
check "$file: 2 step(s) failed"
if grep -qE ":(5|9): " <<<"$out"; then
  echo "an expectation that holds was reported" >&2
  failed=1
fi
[ "$failed" -eq 0 ] || printf '%s\n' "--- chattest said:" "$out" >&2
exit "$failed"
