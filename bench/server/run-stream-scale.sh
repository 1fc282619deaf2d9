#!/usr/bin/env bash
# Event streams at scale on one kestrova-server, and through a kill -9 restart of it. One JSON
# line per scenario on stdout (see streams/StreamLoad.cpp for every figure). Several instances on
# one PostgreSQL database, beyond one process's open-file limit: run-cluster-streams.sh.
#
#   bench/server/run-stream-scale.sh                       small sizes, about a minute
#   RESTART_USERS=250 RESTART_PHONES=4 SCALE_STREAMS=100000 bench/server/run-stream-scale.sh
#                                                          full sizes (10,000 and 100,000 streams)
#
# restart: RESTART_USERS users × RESTART_PHONES phones × RESTART_NODES nodes streams (250×4×10
#          = 10,000; each account costs an argon2id hash at sign-up, so fewer accounts set up
#          faster), the server's default limits; killed with SIGKILL and started again after
#          DOWN_MS (systemd's RestartSec of the packaged unit is 2 s).
# scale:   SCALE_STREAMS streams on as many nodes, STREAMS_PER_USER per account (the limit is
#          raised to that plus FANOUT), the other limits at their defaults; WRITES single writes,
#          WRITERS writers for SECONDS_WRITING s, FANOUT watchers of one node for FANOUT_WRITES.
# BASELINE_SERVER: another kestrova-server binary whose restart (without clients) is timed in
#          turns with this one, on the same data, for a ratio in one run.
# STORE:   the server's --store value (e.g. postgresql://bench@127.0.0.1:5432/kestrova) for a
#          server built with that engine; empty for the default SQLite in the data folder.
# The load generator binds its connections to 127.100.x.y, 200 per address. Both processes get
# the file descriptors they need: this script raises its own limit (root with CAP_SYS_RESOURCE
# may; the machine-wide fs.nr_open only if the run needs more than it allows) and stops with a
# message where that is not allowed.
set -euo pipefail
BUILD=${BUILD:-build}
SCENARIOS=${SCENARIOS:-restart scale}
RESTART_USERS=${RESTART_USERS:-50}
RESTART_PHONES=${RESTART_PHONES:-2}
RESTART_NODES=${RESTART_NODES:-10}
DOWN_MS=${DOWN_MS:-2000}
SCALE_STREAMS=${SCALE_STREAMS:-5000}
STREAMS_PER_USER=${STREAMS_PER_USER:-1000}
WRITES=${WRITES:-500}
FANOUT=${FANOUT:-1000}
FANOUT_WRITES=${FANOUT_WRITES:-50}
WRITERS=${WRITERS:-8}
SECONDS_WRITING=${SECONDS_WRITING:-5}
STORE=${STORE:-}

SERVER=$(realpath "${SERVER:-$BUILD/bin/kestrova-server}")
LOAD=$(realpath "$BUILD/bin/kestrova-bench-streams")
WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [[ -n $SERVER_PID ]]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"

RESTART_STREAMS=$((RESTART_USERS * RESTART_PHONES * RESTART_NODES))
BIGGEST=$RESTART_STREAMS
[[ " $SCENARIOS " == *" scale "* ]] && ((SCALE_STREAMS + FANOUT > BIGGEST)) && BIGGEST=$((SCALE_STREAMS + FANOUT))
FILES=$((BIGGEST + RESTART_USERS + 256))
if ((FILES > $(ulimit -Hn))); then
  if ((FILES > $(cat /proc/sys/fs/nr_open))); then sysctl -qw fs.nr_open="$FILES"; fi
  if ! ulimit -Hn "$FILES" 2>/dev/null; then
    echo "this run needs $FILES file descriptors per process; this machine allows $(ulimit -Hn)" \
      "and may not raise that (raising a hard limit needs CAP_SYS_RESOURCE)" >&2
    exit 1
  fi
fi
ulimit -n "$(ulimit -Hn)"
MAX_CONNECTIONS=$((BIGGEST + RESTART_USERS + 1000))
((MAX_CONNECTIONS < 19000)) && MAX_CONNECTIONS=19000
STORE_ARGS=()
[[ -n $STORE ]] && STORE_ARGS=(--store "$STORE")

free_port() { # a port below the ephemeral range that nothing listens on
  local port
  while :; do
    port=$((20000 + RANDOM % 10000))
    ss -Htln "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
}

for scenario in $SCENARIOS; do
  case $scenario in
  restart)
    echo "# restart: $RESTART_STREAMS streams, kill -9, back after ${DOWN_MS} ms" >&2
    PORT=$(free_port)
    "$LOAD" --scenario restart --port "$PORT" --users "$RESTART_USERS" --phones "$RESTART_PHONES" \
      ${BASELINE_SERVER:+--baseline-server "$(realpath "$BASELINE_SERVER")"} \
      --nodes "$RESTART_NODES" --down-ms "$DOWN_MS" -- \
      "$SERVER" --listen "127.0.0.1:$PORT" --data "$WORK/restart" "${STORE_ARGS[@]}" \
      --max-connections "$MAX_CONNECTIONS"
    ;;
  scale)
    echo "# scale: $SCALE_STREAMS streams and $FANOUT watchers of one node" >&2
    PORT=$(free_port)
    "$SERVER" --listen "127.0.0.1:$PORT" --data "$WORK/scale" "${STORE_ARGS[@]}" \
      --max-connections "$MAX_CONNECTIONS" --max-streams-per-user $((STREAMS_PER_USER + FANOUT)) \
      >"$WORK/scale.out" 2>"$WORK/scale.err" &
    SERVER_PID=$!
    for _ in $(seq 1 300); do grep -q listening "$WORK/scale.out" && break; sleep 0.1; done
    "$LOAD" --scenario scale --port "$PORT" --server-pid "$SERVER_PID" --streams "$SCALE_STREAMS" \
      --streams-per-user "$STREAMS_PER_USER" --writes "$WRITES" --fanout "$FANOUT" \
      --fanout-writes "$FANOUT_WRITES" --writers "$WRITERS" --seconds "$SECONDS_WRITING"
    kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=
    ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
  esac
done
