#!/usr/bin/env bash
# Compiles the whole programs of a Markdown page with qovac, and runs those that show their output.
#
#   check_docs.sh QOVAC QOVARUN PAGE.md
#
# A whole program is a fenced block opened with "```pascal program"; other pascal blocks are fragments
# and are left alone. A program must compile without any message. When the block right after it (blank
# lines between are allowed) is opened with "```output", the program is run with qovarun and must log
# exactly those lines. The page must have at least one program, so a renamed fence cannot silently
# turn the check off.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 QOVAC QOVARUN PAGE.md" >&2
  exit 2
fi
qovac=$(realpath "$1")
qovarun=$(realpath "$2")
page=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/qova-docs.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Splits the page into ex<N>.pas and, where given, ex<N>.out; prints the number of programs.
count=$(awk -v dir="$work" '
  BEGIN { n = 0; mode = "" }
  mode == "" && /^```pascal program[ \t]*$/ { n++; mode = "program"; file = dir "/ex" n ".pas"; start[n] = NR; printf "" > file; next }
  mode == "" && /^```output[ \t]*$/ && n > 0 && last == n { mode = "output"; file = dir "/ex" n ".out"; printf "" > file; next }
  mode != "" && /^```[ \t]*$/ { close(file); if (mode == "program") last = n; mode = ""; next }
  mode != "" { print > file; next }
  /^```/ { last = -1; next }
  /[^ \t]/ { if (last == n && n > 0) last = -1 }
  END { for (i = 1; i <= n; i++) print start[i] > (dir "/lines"); print n }
' "$page")

if [ "$count" -eq 0 ]; then
  echo "$page: no \`\`\`pascal program block"
  exit 1
fi
mapfile -t lines < "$work/lines"

failed=0
for ((i = 1; i <= count; i++)); do
  where="$page:${lines[i - 1]}"
  messages=$(cd "$work" && "$qovac" "ex$i.pas" 2>&1)
  status=$?
  if [ $status -ne 0 ] || [ -n "$messages" ]; then
    echo "$where: the program does not compile cleanly (exit $status):"
    echo "$messages"
    failed=1
    continue
  fi
  if [ -f "$work/ex$i.out" ]; then
    rm -f "$work/base.db"
    (cd "$work" && exec "$qovarun" --no-timing "ex$i.pas") < /dev/null > "$work/actual" 2> /dev/null
    if ! cmp -s "$work/ex$i.out" "$work/actual"; then
      echo "$where: the program's log differs from the output shown (--- shown, +++ actual):"
      diff -u --label shown --label actual "$work/ex$i.out" "$work/actual"
      failed=1
    fi
  fi
done
echo "$page: $count programs checked"
exit $failed
