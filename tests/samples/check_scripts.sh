#!/usr/bin/env bash
# The shipped scripts folder is what a new bot starts with: every script compiles without a message,
# the list names exactly the scripts there, and the files keep the bot's format (CP1251, CR LF).
#
#   check_scripts.sh QOVAC SCRIPTS_DIR
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 QOVAC SCRIPTS_DIR" >&2
  exit 2
fi
qovac=$(realpath "$1")
dir=$2
failed=0

mapfile -t listed < <(tr -d '\r' < "$dir/Scripts.list" | grep -v '^$' | sort)
mapfile -t present < <(cd "$dir" && ls -1 -- *.pas | sort)
if [ "${listed[*]}" != "${present[*]}" ]; then
  echo "Scripts.list names [${listed[*]}], the folder holds [${present[*]}]"
  failed=1
fi

for f in "${present[@]}"; do
  messages=$(cd "$dir" && "$qovac" "$f" 2>&1)
  status=$?
  if [ $status -ne 0 ] || [ -n "$messages" ]; then
    echo "$f does not compile cleanly (exit $status):"
    echo "$messages"
    failed=1
  fi
  # Every line ends in CR LF, and no byte sequence reads as UTF-8 Cyrillic (the bot would convert it,
  # but an editor that keeps the code page should see the file as it is meant).
  if LC_ALL=C grep -qv $'\r$' "$dir/$f" || [ "$(tail -c 2 "$dir/$f" | od -An -tx1 | tr -d ' \n')" != "0d0a" ]; then
    echo "$f: every line should end in CR LF"
    failed=1
  fi
  if LC_ALL=C grep -qP '[\x80-\xFF]' "$dir/$f" && iconv -f UTF-8 -t UTF-8 "$dir/$f" > /dev/null 2>&1; then
    echo "$f: looks like UTF-8; the bot's scripts are CP1251"
    failed=1
  fi
done
exit $failed
