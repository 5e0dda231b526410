#!/usr/bin/env bash
# The page's pure modules (web/*.js: time texts, the address, marker groups, merged axes, the
# window's bounds) under Node's own test runner: no build, no browser. Its summary (tests,
# pass, fail) closes the output.
set -euo pipefail
cd "$(dirname "$0")/../.."
node --test web/test/*.test.mjs
