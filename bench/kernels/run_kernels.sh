#!/usr/bin/env bash
# Runs each kernel of this folder in our engine (through qovarun) and in Lua 5.4, and prints the median
# and the fastest wall time of each and their ratios. On a shared machine the fastest runs, those the
# other load touched least, are the steadier figure. Both sides are timed the same way: the whole
# process, from start to exit, so start-up (for us: loading the libraries and compiling the script with
# the bot's declarations) is in both figures.
# Each kernel prints its result; the two results must agree, or the kernel counts as failed.
#
#   bench/kernels/run_kernels.sh [-n RUNS] [-k KERNEL]... QOVARUN
set -euo pipefail

usage="usage: $0 [-n RUNS] [-k KERNEL]... QOVARUN"
if [ "${1:-}" = --help ]; then
  echo "$usage"
  echo "Times each kernel (or those named with -k) RUNS times (default 5) in qovarun and in Lua 5.4."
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
command -v "$lua" >/dev/null || { echo "$lua not found (dev/install-deps.sh installs it)" >&2; exit 2; }
if [ ${#kernels[@]} -eq 0 ]; then
  for f in "$here"/*.pas; do kernels+=("$(basename "$f" .pas)"); done
fi

# qovarun opens the bot's database in its working folder: give it a scratch one.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Prints the median and the fastest wall time in milliseconds of RUNS runs of the command; its output
# goes to $work/out.
times_ms() {
  local times=()
  for ((r = 0; r < runs; r++)); do
    local start end
    start=$(date +%s%N)
    "$@" >"$work/out" 2>&1 || { echo "failed: $*" >&2; cat "$work/out" >&2; return 1; }
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  echo "$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted") $(sed -n 1p <<<"$sorted")"
}

failed=0
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-16s %10s %10s %8s %10s %10s %8s\n' kernel "ours ms" "lua ms" ratio "ours min" "lua min" ratio
for k in "${kernels[@]}"; do
  t=$(times_ms "$qovarun" --no-timing "$here/$k.pas") || { failed=1; continue; }
  read -r ours ours_min <<<"$t"
  ours_out=$(tr -d ' \n' <"$work/out")
  t=$(times_ms "$lua" "$here/$k.lua") || { failed=1; continue; }
  read -r theirs theirs_min <<<"$t"
  theirs_out=$(tr -d ' \n' <"$work/out")
  if [ "$ours_out" != "$theirs_out" ]; then
    echo "$k: results differ: ours '$ours_out', lua '$theirs_out'" >&2
    failed=1
  fi
  printf '%-16s %10d %10d %8s %10d %10d %8s\n' "$k" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" \
    "$ours_min" "$theirs_min" "$(ratio "$ours_min" "$theirs_min")"
done
exit $failed
