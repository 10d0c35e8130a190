#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: with g++, and with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (which also builds the fuzz targets and smoke-runs them).
# The g++ build also makes the Debian packages and checks them.
set -euo pipefail
cd "$(dirname "$0")/.."

dev/install-deps.sh

jobs=$(nproc)

echo "== g++ build"
cmake -S . -B build/gcc -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc --output-on-failure -j "$jobs"

echo "== Debian packages"
tests/packaging/check_packages.sh build/gcc

echo "== clang ASan+UBSan build"
cmake -S . -B build/asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DQOVA_SANITIZE=ON -DQOVA_FUZZ=ON -DQOVA_BENCH=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== all tests passed"
