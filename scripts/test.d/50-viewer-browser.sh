#!/usr/bin/env bash
# histview in a real browser: headless Chromium driven through puppeteer-core against a
# generated history. The test's own packages (web/test/package.json) are installed into
# build/web-test/, never into the source tree.
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build build -j2 --target histview histgen make_his >/dev/null
mkdir -p build/web-test
cp web/test/package.json web/test/package-lock.json build/web-test/
npm ci --prefix build/web-test --no-audit --no-fund --prefer-offline >/dev/null
# A history of 2,000,000 records, written once for the stage (some seconds): a parameter's
# first use on it loads it from the whole history.
build/make_his --out "$work/long.his" --rows 2000000 --params 24 --charts
HISTVIEW_TEST_MODULES="$PWD/build/web-test" node web/test/browser-test.mjs build "$work" "$work/long.his"
