#!/usr/bin/env bash
# histbatch's summary.html in a real browser: headless Chromium driven through puppeteer-core
# (the tests' package, installed into build/web-test/) on the page of a batch over a
# generated fleet.
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build build -j2 --target histbatch histconv histgen >/dev/null
modules=$(scripts/browser-test-packages.sh)
HISTVIEW_TEST_MODULES="$modules" node web/test/summary-test.mjs build "$work"
