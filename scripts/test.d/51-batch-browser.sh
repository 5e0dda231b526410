#!/usr/bin/env bash
# histbatch's summary.html in a real browser: headless Chromium driven through puppeteer-core
# (installed by the build's `npm ci` in web/) on the page of a batch over a generated fleet.
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build build -j2 --target histbatch histconv histgen >/dev/null
node web/test/summary-test.mjs build "$work"
