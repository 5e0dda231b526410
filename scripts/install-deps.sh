#!/usr/bin/env bash
# Installs the Debian 12 packages that histconv needs to build, test and benchmark.
# The package lists are scripts/deps/*.txt (one area each; '#' starts a comment).
set -euo pipefail
cd "$(dirname "$0")"
read -r -a packages <<<"$(sed 's/#.*//' deps/*.txt | tr '\n' ' ')"
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=900 update -q
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
