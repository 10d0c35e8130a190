#!/usr/bin/env bash
# Compiles every script case with qovac and prints one line per case: the checksum of the module bytes,
# of the compiler's messages and of the module listing. Two runs (before and after a change to the compiler
# or the module tools) that print the same lines prove the change left modules, messages and listings alone.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: dev/module-bytes.sh [QOVAC] [CASES_DIR]

Compiles each tests/scripts/cases/**/*.pas with `qovac -o` and `qovac --dump` and prints, per case,
  <module sha256> <messages sha256> <listing sha256> <case path>
A case that does not compile shows "-" for the module and the listing. Compare two runs with diff.

  QOVAC      the qovac binary (default: build/gcc/tools/qovac/qovac)
  CASES_DIR  the folder of cases (default: tests/scripts/cases)
  --help     show this text
TEXT
}

if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
  usage
  exit 0
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
qovac="${1:-$root/build/gcc/tools/qovac/qovac}"
cases="${2:-$root/tests/scripts/cases}"
if [[ ! -x "$qovac" ]]; then
  echo "module-bytes: no qovac at $qovac" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sum() { sha256sum | cut -c1-16; }

find "$cases" -name '*.pas' | LC_ALL=C sort | while read -r script; do
  name="${script#"$cases"/}"
  rm -f "$work/module"
  # qovac prints the script path in its messages; run from the cases folder so the lines do not depend on
  # where the tree is checked out.
  if (cd "$cases" && "$qovac" -o "$work/module" "$name" >"$work/messages" 2>&1); then
    module="$(sum <"$work/module")"
    listing="$(cd "$cases" && "$qovac" --dump "$name" 2>&1 | sum)"
  else
    module="-"
    listing="-"
  fi
  echo "$module $(sum <"$work/messages") $listing $name"
done
