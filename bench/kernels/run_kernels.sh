#!/usr/bin/env bash
# Runs each kernel of this folder in our engine (through qovarun), in Lua 5.4, in LuaJIT's interpreter
# (luajit -joff) and with its compiler (luajit), and compiled by Free Pascal where fpc is installed, and
# prints the fastest CPU time (user + system) of each and our ratio to Lua 5.4 and to LuaJIT's
# interpreter. The runs are interleaved, one of each engine in every round, so that all of them see the
# same load on a shared machine; the fastest runs are those the other load touched least. Every side is
# timed the same way, the whole process from start to exit, so start-up (for us: loading the libraries
# and compiling the script with the bot's declarations) is in every figure.
#
# LuaJIT runs the .lua kernels unchanged. Free Pascal compiles the .pas kernels (-O2) with three small
# changes: Delphi mode, SysUtils for IntToStr, and SetLength for our SetArrayLength. It shows what
# compiled code does, the limit no interpreter reaches.
#
# Each kernel prints its result; every engine's must agree with ours, or the kernel counts as failed.
# A column whose engine is not installed shows "-".
#
#   bench/kernels/run_kernels.sh [-n RUNS] [-k KERNEL]... QOVARUN
set -euo pipefail

usage="usage: $0 [-n RUNS] [-k KERNEL]... QOVARUN"
if [ "${1:-}" = --help ]; then
  echo "$usage"
  echo "Times each kernel (or those named with -k) in RUNS interleaved rounds (default 5) in qovarun, lua5.4,"
  echo "luajit -joff, luajit and Free Pascal, and prints the fastest CPU time of each in milliseconds."
  echo "LUA and LUAJIT name other interpreters; FPC=none leaves Free Pascal out."
  exit 0
fi
runs=5
kernels=()
while [ $# -gt 1 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -k) kernels+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "$usage" >&2
  exit 2
fi
qovarun=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
lua=${LUA:-lua5.4}
luajit=${LUAJIT:-luajit}
fpc=${FPC:-fpc}
command -v "$lua" >/dev/null || { echo "$lua not found (dev/install-deps.sh installs it)" >&2; exit 2; }
command -v "$luajit" >/dev/null || luajit=
command -v "$fpc" >/dev/null || fpc=
if [ ${#kernels[@]} -eq 0 ]; then
  for f in "$here"/*.pas; do kernels+=("$(basename "$f" .pas)"); done
fi

# qovarun opens the bot's database in its working folder: give it a scratch one.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Compiles a kernel with Free Pascal into $work/fpc/KERNEL; false where it does not compile.
compile_fpc() {
  local k=$1
  mkdir -p "$work/fpc"
  # shellcheck disable=SC2016 # $mode is Pascal, not the shell's
  sed -e '1s/^program .*$/{$mode delphi}\n&\nuses SysUtils;/' -e 's/SetArrayLength(/SetLength(/g' \
    "$here/$k.pas" >"$work/fpc/$k.pas"
  "$fpc" -O2 -v0 -o"$work/fpc/$k" "$work/fpc/$k.pas" >"$work/fpc/$k.log" 2>&1
}

# Runs the command once; prints its CPU time in milliseconds (user + system). Its output goes to
# $work/out.
cpu_ms() {
  local TIMEFORMAT='%3U %3S' t
  t=$({ time "$@" >"$work/out" 2>&1; } 2>&1) || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
  awk '{ printf "%d", ($1 + $2) * 1000 + 0.5 }' <<<"$t"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b <= 0) print "-"; else printf "%.2f", a / b }'; }
min() { if [ "$1" = - ] || { [ "$2" != - ] && [ "$2" -lt "$1" ]; }; then echo "$2"; else echo "$1"; fi; }

failed=0
lua_ratios=()
joff_ratios=()
printf '%-14s %9s %9s %9s %9s %9s %8s %8s\n' kernel ours lua5.4 "jit -joff" luajit fpc "/lua" "/-joff"
for k in "${kernels[@]}"; do
  names=(ours lua)
  commands=("$qovarun --no-timing $here/$k.pas" "$lua $here/$k.lua")
  if [ -n "$luajit" ]; then
    names+=(joff jit)
    commands+=("$luajit -joff $here/$k.lua" "$luajit $here/$k.lua")
  fi
  if [ -n "$fpc" ] && compile_fpc "$k"; then
    names+=(fpc)
    commands+=("$work/fpc/$k")
  fi
  declare -A best=([ours]=- [lua]=- [joff]=- [jit]=- [fpc]=-)
  declare -A result=()
  for ((r = 0; r < runs; r++)); do
    for i in "${!names[@]}"; do
      # Word splitting of the command is intended: the paths hold no blanks (mktemp, the source tree).
      # shellcheck disable=SC2086
      t=$(cpu_ms ${commands[$i]}) || { failed=1; continue; }
      best[${names[$i]}]=$(min "${best[${names[$i]}]}" "$t")
      result[${names[$i]}]=$(tr -d ' \r\n' <"$work/out")
    done
  done
  for n in "${names[@]}"; do
    if [ "${result[$n]:-}" != "${result[ours]:-}" ]; then
      echo "$k: results differ: ours '${result[ours]:-}', $n '${result[$n]:-}'" >&2
      failed=1
    fi
  done
  printf '%-14s %9s %9s %9s %9s %9s %8s %8s\n' "$k" "${best[ours]}" "${best[lua]}" "${best[joff]}" \
    "${best[jit]}" "${best[fpc]}" "$(ratio "${best[ours]}" "${best[lua]}")" \
    "$(ratio "${best[ours]}" "${best[joff]}")"
  lua_ratios+=("$(ratio "${best[ours]}" "${best[lua]}")")
  joff_ratios+=("$(ratio "${best[ours]}" "${best[joff]}")")
  unset best result
done
geomean() { awk '$1 != "-" { s += log($1); n++ } END { if (n) printf "%.2f", exp(s / n); else print "-" }'; }
printf '%-14s %9s %9s %9s %9s %9s %8s %8s\n' "geometric mean" "" "" "" "" "" \
  "$(printf '%s\n' "${lua_ratios[@]}" | geomean)" "$(printf '%s\n' "${joff_ratios[@]}" | geomean)"
exit $failed
