#!/usr/bin/env bash
# Runs every libFuzzer target of the sanitizer build in turn, sharing the given time among them, each
# from the seed corpus kept in the repository. An input that makes a target fail is saved under
# tests/fuzz/regressions/<target>/, where the test suite replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
Usage: dev/fuzz.sh [MINUTES]

Builds the clang sanitizer build (build/asan) with the fuzz targets if needed, then runs every fuzz
target in turn; MINUTES (default 5) is the whole run's time, shared equally among the targets.
New inputs that reach new code stay in build/asan/fuzz-work/<target>/ (not in the repository).
A crash, leak, timeout or sanitizer finding is saved under tests/fuzz/regressions/<target>/, the run
goes on with the next target, and the script exits with status 1 at the end. Status 0: all ran clean.
USAGE
}

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
esac
minutes=${1:-5}
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
  echo "fuzz: MINUTES must be a whole number of minutes, at least 1 (got '$minutes')" >&2
  exit 2
fi

if [ ! -f build/asan/build.ninja ]; then
  cmake -S . -B build/asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DQOVA_SANITIZE=ON -DQOVA_FUZZ=ON -DQOVA_BENCH=OFF
fi
cmake --build build/asan -j "$(nproc)"

mapfile -t targets < <(find build/asan -type f -perm -u+x -name '*_fuzz' | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in build/asan (is QOVA_FUZZ on and the compiler clang?)" >&2
  exit 2
fi
seconds=$((minutes * 60 / ${#targets[@]}))
[ "$seconds" -ge 10 ] || seconds=10

# Seeds from the repository for the targets that have them.
seeds_for() {
  case "$1" in
    qova_exec_fuzz | qova_fast_path_fuzz) echo tests/fuzz/corpus/exec ;;
    qova_script_fuzz) echo tests/scripts/cases ;;
    compiler_fuzz) echo tests/compiler/fuzz_corpus ;;
  esac
}

failed=0
for binary in "${targets[@]}"; do
  name=$(basename "$binary")
  work=build/asan/fuzz-work/$name
  regressions=tests/fuzz/regressions/$name
  mkdir -p "$work" "$regressions"
  echo "== $name: ${seconds} s"
  # shellcheck disable=SC2046
  if ! "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$regressions/" "$work" $(seeds_for "$name") > "$work.log" 2>&1; then
    echo "fuzz: $name failed; the input is in $regressions/, the log in $work.log" >&2
    tail -n 30 "$work.log" >&2
    failed=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$work.log" || true
  fi
  rmdir "$regressions" 2>/dev/null || true
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz: findings saved under tests/fuzz/regressions/: fix them, then commit the inputs as regression cases" >&2
  exit 1
fi
echo "fuzz: every target ran clean"
