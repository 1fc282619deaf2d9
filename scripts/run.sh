#!/usr/bin/env bash
# Installs the dependencies, builds everything and starts the app. Extra arguments go to the app
# (e.g. --profile NAME). Without a display the app runs offscreen and says so.
#
# Unless a kestrova-server already answers on 127.0.0.1:8790, one is started there for the time the
# app runs (data in ~/.local/share/kestrova-server) and the app uses it as its backend; a profile
# whose kestrova.json names a backendUrl, or --backend URL, uses that server instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh

address=127.0.0.1:8790
server_pid=""
answers() { (exec 3<>"/dev/tcp/${address%:*}/${address#*:}") 2>/dev/null; }
if ! answers; then
  log="${XDG_RUNTIME_DIR:-/tmp}/kestrova-server-$$.log"
  ./build/bin/kestrova-server --listen "$address" >"$log" 2>&1 &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    answers && break
    kill -0 "$server_pid" 2>/dev/null || { echo "kestrova-server did not start; see $log" >&2; exit 1; }
    sleep 0.1
  done
fi
KESTROVA_DEFAULT_BACKEND="http://$address" ./build/bin/kestrova "$@"
