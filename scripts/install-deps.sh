#!/usr/bin/env bash
# Installs the Debian 12 packages that histconv needs to build, test and benchmark.
# The package lists are scripts/deps/*.txt (one area each; '#' starts a comment). An entry
# PACKAGE@COMMAND is needed only when COMMAND is not on the PATH.
set -euo pipefail
cd "$(dirname "$0")"
read -r -a packages <<<"$(sed 's/#.*//' deps/*.txt | tr '\n' ' ')"
missing=()
for p in "${packages[@]}"; do
  if [[ "$p" == *@* ]]; then
    command -v "${p#*@}" >/dev/null 2>&1 || missing+=("${p%@*}")
    continue
  fi
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=900 update -q
$sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
