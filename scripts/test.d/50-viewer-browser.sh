#!/usr/bin/env bash
# histview in a real browser: headless Chromium driven through puppeteer-core against a
# generated history. The test's own packages (web/test/package.json) are installed into
# build/web-test/, never into the source tree.
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build build -j2 --target histview histgen make_his >/dev/null
modules=$(scripts/browser-test-packages.sh)
# A history of 2,000,000 records, written once for the stage (some seconds): a parameter's
# first use on it loads it from the whole history.
build/make_his --out "$work/long.his" --rows 2000000 --params 24 --charts
HISTVIEW_TEST_MODULES="$modules" node web/test/browser-test.mjs build "$work" "$work/long.his"
