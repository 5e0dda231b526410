#!/usr/bin/env bash
# Installs the browser tests' packages (web/test/package.json: puppeteer-core) into
# build/web-test/, never into the source tree, and prints that folder for
# HISTVIEW_TEST_MODULES.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/web-test
cp web/test/package.json web/test/package-lock.json build/web-test/
npm ci --prefix build/web-test --no-audit --no-fund --prefer-offline >/dev/null
echo "$PWD/build/web-test"
