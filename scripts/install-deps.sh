#!/usr/bin/env bash
# Installs the Debian 12 packages that histconv needs to build, test and benchmark.
set -euo pipefail
packages=(g++ cmake make pkg-config libsqlite3-dev libxml2-dev libarchive-dev
          libgtest-dev libgmock-dev sqlite3 7zip time)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
