#!/usr/bin/env bash
# Usage: scripts/install-deps.sh [AREA...]
# Installs the Debian 12 packages that histconv needs to build, test and benchmark. The package
# lists are scripts/deps/AREA.txt (one area each; '#' starts a comment): base (the Linux
# converter), test, viewer, fuzz, windows. Without an argument every area is installed. An
# entry PACKAGE@COMMAND is needed only when COMMAND is not on the PATH.
set -euo pipefail
cd "$(dirname "$0")"
lists=()
if [ $# -eq 0 ]; then
  lists=(deps/*.txt)
else
  for area in "$@"; do
    if [ ! -f "deps/$area.txt" ]; then
      echo "install-deps.sh: no area '$area' (scripts/deps/$area.txt)" >&2
      exit 2
    fi
    lists+=("deps/$area.txt")
  done
fi
read -r -a packages <<<"$(sed 's/#.*//' "${lists[@]}" | tr '\n' ' ')"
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
