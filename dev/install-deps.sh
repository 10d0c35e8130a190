#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building, running and testing need and that are
# missing. Does nothing when everything is present. Run as root. dpkg-dev and file are cpack's (package
# dependencies); systemd and procps (/bin/kill, which the unit names) are there for systemd-analyze,
# which checks the unit, not to run anything.
set -euo pipefail

packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libffi-dev libsqlite3-dev libpq-dev
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql
  postgresql locales
  lua5.4 luajit
  dpkg-dev file systemd procps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run as root to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
