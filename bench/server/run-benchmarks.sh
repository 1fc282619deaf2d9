#!/usr/bin/env bash
# Runs the kestrova-server benchmarks and their peers in one go, one after the other on the
# same machine: kestrova-server, acebase-server (npm, installed here by `npm install`), and
# Redis pub/sub (Debian's redis-server) as the floor of fan-out latency. One JSON line per figure.
#   BUILD=/path/to/build bench/server/run-benchmarks.sh
set -euo pipefail
BUILD=${BUILD:-/work/build-server}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
LOAD=$BUILD/bin/kestrova-bench-load
SERVER=$BUILD/bin/kestrova-server
STREAMS=${STREAMS:-10000}
FANOUT=${FANOUT:-1000}
WRITES=${WRITES:-1000}
FANOUT_WRITES=${FANOUT_WRITES:-100}
SECONDS_WRITING=${SECONDS_WRITING:-10}
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
ulimit -n "$(ulimit -Hn)"

wait_for_line() { # file pattern
  for _ in $(seq 1 900); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "timed out waiting for $2 in $1" >&2; tail -n 20 "${1%.out}.err" >&2 || true; return 1
}
# PEERS="kestrova acebase redis" by default; name fewer to run only those.
PEERS=${PEERS:-kestrova acebase redis}
runs() { [[ " $PEERS " == *" $1 "* ]]; }

if runs kestrova; then
echo "# kestrova-server" >&2
# One load generator plays every client from one address and one user: lift the limits that
# keep one client from taking the server.
"$SERVER" --listen 127.0.0.1:0 --data "$WORK/kestrova" --max-connections-per-address 20000 \
  --max-streams-per-user 20000 >"$WORK/k.out" 2>"$WORK/k.err" &
KPID=$!; PIDS+=("$KPID")
wait_for_line "$WORK/k.out" listening
KPORT=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$WORK/k.out")
"$LOAD" --target kestrova --port "$KPORT" --scenario streams --streams "$STREAMS" --writes "$WRITES" --server-pid "$KPID"
"$LOAD" --target kestrova --port "$KPORT" --scenario fanout --streams "$FANOUT" --writes "$FANOUT_WRITES" --server-pid "$KPID"
"$LOAD" --target kestrova --port "$KPORT" --scenario writes --clients 50 --seconds "$SECONDS_WRITING"
kill "$KPID"; wait "$KPID" 2>/dev/null || true
fi

if runs acebase; then
echo "# acebase-server" >&2
# Peer ports below the ephemeral range (32768 and up), where the thousands of client sockets of
# the runs before may still linger.
APORT=$((10000 + RANDOM % 20000))
mkdir -p "$WORK/acebase"
node "$HERE/acebase-peer.mjs" server "$APORT" "$WORK/acebase" >"$WORK/a.out" 2>"$WORK/a.err" &
APID=$!; PIDS+=("$APID")
wait_for_line "$WORK/a.out" ready
node "$HERE/acebase-peer.mjs" load "$APORT" streams "$STREAMS" "$WRITES" 100 0 "$APID" 2>/dev/null | grep "^{"
node "$HERE/acebase-peer.mjs" load "$APORT" fanout "$FANOUT" "$FANOUT_WRITES" "$FANOUT" 0 "$APID" 2>/dev/null | grep "^{"
node "$HERE/acebase-peer.mjs" load "$APORT" writes 0 0 50 "$SECONDS_WRITING" "$APID" 2>/dev/null | grep "^{"
kill "$APID"; wait "$APID" 2>/dev/null || true
fi

if runs redis; then
echo "# redis-server pub/sub" >&2
RPORT=$((10000 + RANDOM % 20000))
redis-server --port "$RPORT" --save '' --appendonly no --maxclients 19000 >"$WORK/r.out" 2>"$WORK/r.err" &
RPID=$!; PIDS+=("$RPID")
wait_for_line "$WORK/r.out" "Ready to accept"
"$LOAD" --target redis --port "$RPORT" --scenario streams --streams "$STREAMS" --writes "$WRITES" --server-pid "$RPID"
"$LOAD" --target redis --port "$RPORT" --scenario fanout --streams "$FANOUT" --writes "$FANOUT_WRITES" --server-pid "$RPID"
fi
