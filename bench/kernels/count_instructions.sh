#!/usr/bin/env bash
# Counts, with callgrind, the machine instructions each kernel of this folder takes, reduced to a size
# callgrind runs in seconds: fib(25), 1M rounds of int_loop, two rounds of array_sum, the others at a
# tenth of their rounds. Instruction counts do not move with the load of a shared machine, so they
# show what a change to the engine did where CPU times cannot. The whole process is counted, start-up
# included, in every engine: each QOVARUN given (to compare builds), Lua 5.4 and LuaJIT's interpreter
# (luajit -joff) where installed. Figures are millions of instructions.
#
#   bench/kernels/count_instructions.sh [-k KERNEL]... QOVARUN...
set -euo pipefail

usage="usage: $0 [-k KERNEL]... QOVARUN..."
if [ "${1:-}" = --help ]; then
  echo "$usage"
  echo "Prints the millions of instructions (callgrind) each reduced kernel takes in each QOVARUN,"
  echo "in lua5.4 and in luajit -joff. Needs valgrind."
  exit 0
fi
kernels=()
while [ $# -gt 0 ]; do
  case "$1" in
    -k) kernels+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "$usage" >&2
  exit 2
fi
command -v valgrind >/dev/null || { echo "valgrind not found" >&2; exit 2; }
qovaruns=()
for q in "$@"; do qovaruns+=("$(realpath "$q")"); done
here=$(cd "$(dirname "$0")" && pwd)
lua=${LUA:-lua5.4}
luajit=${LUAJIT:-luajit}
command -v "$lua" >/dev/null || lua=
command -v "$luajit" >/dev/null || luajit=
if [ ${#kernels[@]} -eq 0 ]; then
  for f in "$here"/*.pas; do kernels+=("$(basename "$f" .pas)"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The reduced copy of a kernel (.pas or .lua): its round counts cut down as above, one change a line.
reduce() {
  sed -E -e 's/([Ff]ib)\(30\)/\1(25)/' -e 's/\b10000000\b/1000000/;t' -e 's/\b3000000\b/300000/;t' \
    -e 's/\b2000000\b/200000/;t' -e 's/\b1000000\b/100000/;t' -e 's/(to|,) 200 do/\1 20 do/;t' \
    -e 's/(R := 1 to|r = 1,) 20 do/\1 2 do/' "$1"
}

# Millions of instructions the command takes, as callgrind counts them.
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >"$work/out" 2>"$work/err" ||
    { echo "failed: $*" >&2; cat "$work/out" "$work/err" >&2; return 1; }
  awk '/Collected :/ { printf "%.1f", $NF / 1e6 }' "$work/err"
}

failed=0
header=$(printf '%-14s' kernel)
for ((i = 0; i < ${#qovaruns[@]}; i++)); do header+=$(printf ' %9s' "ours$((i + 1))"); done
header+=$(printf ' %9s %9s' lua5.4 "jit -joff")
echo "$header"
for k in "${kernels[@]}"; do
  reduce "$here/$k.pas" >"$work/$k.pas"
  reduce "$here/$k.lua" >"$work/$k.lua"
  line=$(printf '%-14s' "$k")
  expected=
  for q in "${qovaruns[@]}"; do
    n=$(count "$q" --no-timing --timeout 0 "$work/$k.pas") || { failed=1; n=-; }
    out=$(tr -d ' \r\n' <"$work/out")
    if [ -n "$expected" ] && [ "$out" != "$expected" ]; then
      echo "$k: results differ: '$expected', '$out'" >&2
      failed=1
    fi
    expected=$out
    line+=$(printf ' %9s' "$n")
  done
  for engine in "$lua" "${luajit:+$luajit -joff}"; do
    n=-
    if [ -n "$engine" ]; then
      # shellcheck disable=SC2086
      n=$(count $engine "$work/$k.lua") || { failed=1; n=-; }
      out=$(tr -d ' \r\n' <"$work/out")
      if [ "$n" != - ] && [ "$out" != "$expected" ]; then
        echo "$k: results differ: ours '$expected', $engine '$out'" >&2
        failed=1
      fi
    fi
    line+=$(printf ' %9s' "$n")
  done
  echo "$line"
done
exit $failed
