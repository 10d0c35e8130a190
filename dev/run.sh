#!/usr/bin/env bash
# Installs what is missing, builds the bot and starts it (headless when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."

dev/install-deps.sh

cmake -S . -B build/gcc -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/gcc -j "$(nproc)"

bot=build/gcc/host/app/qovabot
if [ ! -x "$bot" ]; then
  echo "run: the engine and tools are built (build/gcc); the bot program itself is not there yet"
  exit 0
fi
exec "$bot" "$@"
