#!/usr/bin/env bash
# histview in a real browser: headless Chromium driven through puppeteer-core (installed by
# the build's `npm ci` in web/) against a generated history.
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --build build -j2 --target histview histgen >/dev/null
node web/test/browser-test.mjs build "$work"
