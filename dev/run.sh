#!/usr/bin/env bash
# Installs what is missing, builds the bot and the tools and starts the bot in the folder run/ (headless
# when there is no display). Extra arguments go to the bot (qovabot --help).
set -euo pipefail
cd "$(dirname "$0")/.."

dev/install-deps.sh

cmake -S . -B build/gcc -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what it runs: the bot, its window and the tools (the tests and benchmarks are dev/test.sh's).
cmake --build build/gcc -j "$(nproc)" --target qova_programs

# The bot works in run/ (ignored by git): the first start gets the sample scripts and skins there, later
# starts keep whatever was edited, added or saved since.
mkdir -p run
cmake -DSOURCE="$PWD" -DDEST="$PWD/run" -P cmake/PlaceSamples.cmake
exec build/gcc/host/app/qovabot --dir run "$@"
