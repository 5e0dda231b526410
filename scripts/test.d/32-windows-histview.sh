#!/usr/bin/env bash
# The Windows viewer: cross-compiles histview.exe, checks that it needs no DLL beyond Windows'
# own, and runs it under wine on the bundled history archive: the printed address must serve
# the page and the API with its token and refuse a request without it (the page's own files,
# its modules among them, need only the viewer's own host name), a second viewer on the
# same port must fail, Ctrl+C must end the viewer with status 0 and leave no temporary folder
# behind, and without --no-browser the browser must be started on the printed address.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build-windows.sh histview
scripts/windows-imports.sh build-win/histview.exe

. scripts/wine-env.sh
work=build-win/histview-smoke
rm -rf "$work" && mkdir -p "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
fail() { echo "32-windows-histview: $*" >&2; exit 1; }

# Waits up to $2 seconds for the process $1 to end; its status in $ended_status.
wait_end() {
  local pid=$1 i
  for ((i = 0; i < $2 * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      ended_status=0
      wait "$pid" || ended_status=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# http <port> <method> <target> [header] [host]: the status code, the body into $work/body.
http() {
  local port=$1 method=$2 target=$3 header=${4:-} host=${5:-127.0.0.1:$1} reply
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%s %s HTTP/1.1\r\nHost: %s\r\nContent-Length: 0\r\n%sConnection: close\r\n\r\n' \
    "$method" "$target" "$host" "${header:+$header$'\r\n'}" >&3
  reply=$(cat <&3 | tr -d '\r'; echo x)
  exec 3<&-
  printf '%s' "${reply%x}" | sed '1,/^$/d' >"$work/body"
  printf '%s' "${reply%x}" | sed -n '1s/^HTTP\/1\.[01] \([0-9]*\).*/\1/p'
}

# A port nothing listens on.
port=
for ((i = 0; i < 50; i++)); do
  candidate=$((20000 + RANDOM % 20000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || fail "no free port found"

tempdir=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -name Temp | head -n1)
[ -n "$tempdir" ] || fail "no Temp folder in the wine prefix"
ls -A "$tempdir" | sort >"$work/temp-before"

"$wine" build-win/histview.exe --no-browser --port "$port" examples/sample.htr \
  </dev/null >"$work/stdout" 2>"$work/stderr" &
viewer=$!
pids+=("$viewer")
url=
for ((i = 0; i < 1200; i++)); do
  url=$(head -n1 "$work/stdout" | tr -d '\r')
  [ -n "$url" ] && break
  kill -0 "$viewer" 2>/dev/null || { cat "$work/stderr" >&2; fail "histview.exe ended before printing its address"; }
  sleep 0.1
done
[ -n "$url" ] || fail "no address within 120 s"
[[ "$url" =~ ^http://127\.0\.0\.1:$port/\?token=([0-9a-f]{32})$ ]] || fail "unexpected address line: $url"
token=${BASH_REMATCH[1]}
echo "histview.exe under wine: $url"
# The address comes at once; the archive is then built while the status tells its stage.
for ((i = 0; i < 1200; i++)); do
  status=$(http "$port" GET "/api/status?token=$token")
  [ "$status" = 200 ] || fail "/api/status: status $status"
  grep -q '"ready":true' "$work/body" && break
  grep -q '"stage":"failed"' "$work/body" && fail "the history failed: $(cat "$work/body")"
  sleep 0.1
done
grep -q '"ready":true' "$work/body" || fail "the history was not ready within 120 s: $(cat "$work/body")"
# The archive is built in the temporary folder (which must therefore be the one watched here).
ls -A "$tempdir" | sort >"$work/temp-during"
! diff "$work/temp-before" "$work/temp-during" >/dev/null || fail "no workspace in $tempdir"

status=$(http "$port" GET "/?token=$token")
[ "$status" = 200 ] && grep -q '<html' "$work/body" || fail "the page: status $status"
status=$(http "$port" GET "/api/meta?token=$token")
[ "$status" = 200 ] && grep -q '"records"' "$work/body" || fail "/api/meta: status $status: $(head -c 300 "$work/body")"
status=$(http "$port" GET "/api/status" "X-Histview-Token: $token")
[ "$status" = 200 ] && grep -q '"ready":true' "$work/body" || fail "/api/status through the token header: status $status"
for target in "/" "/index.html" "/nothing.js" "/api/meta" "/api/status" \
              "/api/meta?token=0123456789abcdef0123456789abcdef"; do
  status=$(http "$port" GET "$target")
  [ "$status" = 403 ] || fail "$target without the token: status $status, not 403"
done
# The page's own files hold no data: they need no token (the page's modules import one
# another by addresses without it), only the viewer's own host name.
for file in uPlot.iife.min.js:uPlot app.js:import time_text.js:export app.css:--fg; do
  status=$(http "$port" GET "/${file%%:*}")
  [ "$status" = 200 ] && grep -q -e "${file#*:}" "$work/body" || fail "/${file%%:*} without the token: status $status"
  status=$(http "$port" GET "/${file%%:*}" "" "attacker.example:$port")
  [ "$status" = 403 ] || fail "/${file%%:*} for another host name: status $status, not 403"
done

# A second viewer on the same port fails instead of sharing it.
second=0
"$wine" build-win/histview.exe --no-browser --port "$port" examples/sample.his \
  </dev/null >"$work/second-stdout" 2>"$work/second-stderr" || second=$?
[ "$second" = 1 ] || fail "a second viewer on port $port: status $second, not 1"
grep -q "$port" "$work/second-stderr" || fail "a second viewer on port $port: no failure line"
status=$(http "$port" GET "/api/meta?token=$token")
[ "$status" = 200 ] || fail "the first viewer stopped answering after the second one's attempt"

# Ctrl+C: the console handler stops the server; the workspace goes.
kill -INT "$viewer"
wait_end "$viewer" 60 || fail "histview.exe did not end within 60 s of Ctrl+C"
[ "$ended_status" = 0 ] || { cat "$work/stderr" >&2; fail "histview.exe ended with status $ended_status after Ctrl+C"; }
pids=()
ls -A "$tempdir" | sort >"$work/temp-after"
diff "$work/temp-before" "$work/temp-after" >/dev/null \
  || fail "temporary folders left behind: $(comm -13 "$work/temp-before" "$work/temp-after" | tr '\n' ' ')"

# The browser: the shell's handler for web addresses (wine's winebrowser hands it to
# xdg-open, which runs $BROWSER) must receive the printed address.
cat >"$work/browser" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >"$PWD/$work/browser-url"
EOF
chmod +x "$work/browser"
BROWSER="$PWD/$work/browser" "$wine" build-win/histview.exe examples/sample.his \
  </dev/null >"$work/browser-stdout" 2>"$work/browser-stderr" &
viewer=$!
pids+=("$viewer")
for ((i = 0; i < 1200; i++)); do
  [ -s "$work/browser-url" ] && break
  kill -0 "$viewer" 2>/dev/null || break
  sleep 0.1
done
kill -INT "$viewer" 2>/dev/null || true
wait_end "$viewer" 60 || fail "histview.exe (browser run) did not end within 60 s of Ctrl+C"
pids=()
[ -s "$work/browser-url" ] || { cat "$work/browser-stderr" >&2; fail "no browser was started"; }
[ "$(head -n1 "$work/browser-stdout" | tr -d '\r')" = "$(cat "$work/browser-url")" ] \
  || fail "the browser got $(cat "$work/browser-url"), not the printed address"
echo "histview.exe under wine: page and API answer with the token, 403 without it (the page's own files need none), a taken port fails, the browser gets the address, Ctrl+C ends it cleanly"
