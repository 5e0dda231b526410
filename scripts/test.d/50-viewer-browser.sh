#!/usr/bin/env bash
# histview in a real browser: headless Chromium driven through puppeteer-core (installed by
# the build's `npm ci` in web/) against a generated history.
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build build -j2 --target histview histgen make_his >/dev/null
# A history of 2,000,000 records, written once for the stage (some seconds): a parameter's
# first use on it loads it from the whole history.
build/make_his --out "$work/long.his" --rows 2000000 --params 24 --charts
node web/test/browser-test.mjs build "$work" "$work/long.his"
