#!/usr/bin/env bash
# Durable write rate of both engines in one run: one kestrova-server on SQLite, then two
# instances sharing one PostgreSQL database with the load generator's writers split between
# them, in alternating rounds on the same machine. PostgreSQL runs with its default durability
# (fsync on, synchronous commit) in a throw-away cluster on a unix socket in a temp folder.
# One JSON line per measurement on stdout.
#
#   BUILD=build bench/server/run-write-rate.sh
#   BASELINE_SERVER=/path/to/older/kestrova-server ...   also measures that binary, in turns
#
# ROUNDS rounds (default 2) of CLIENTS writers (50) for SECONDS_WRITING seconds (10) each, over
# ENGINES ("sqlite postgres") with INSTANCES (2) instances on PostgreSQL; every measurement
# starts on a fresh data folder and a fresh database.
set -euo pipefail
BUILD=$(realpath "${BUILD:-build}")
SERVER=$(realpath "${SERVER:-$BUILD/bin/kestrova-server}")
BASELINE_SERVER=${BASELINE_SERVER:+$(realpath "$BASELINE_SERVER")}
LOAD=$BUILD/bin/kestrova-bench-load
ROUNDS=${ROUNDS:-2}
CLIENTS=${CLIENTS:-50}
SECONDS_WRITING=${SECONDS_WRITING:-10}
INSTANCES=${INSTANCES:-2}
ENGINES=${ENGINES:-sqlite postgres}
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}

source "$(dirname "$0")/../../scripts/throwaway-postgres.sh"
PIDS=()
stop_servers() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  PIDS=()
}
cleanup() {
  stop_servers
  throwaway_postgres_stop fast
}
trap cleanup EXIT
throwaway_postgres_start kestrova-rate

wait_for_line() { # file pattern
  for _ in $(seq 1 600); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "timed out waiting for $2 in $1" >&2; tail -n 20 "${1%.out}.err" >&2 || true; return 1
}
# start_server BINARY NAME ARGS...: starts one instance and sets PORT to its port. Not in a
# command substitution: its subshell would keep the server's pid from PIDS.
start_server() {
  local binary=$1 name=$2
  shift 2
  # One load generator plays every client from one address and one user.
  "$binary" --listen 127.0.0.1:0 --max-connections-per-address 20000 "$@" \
    >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PIDS+=("$!")
  wait_for_line "$WORK/$name.out" listening
  PORT=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$WORK/$name.out")
}
# measure LABEL ENGINE ROUND BINARY
measure() {
  local label=$1 engine=$2 round=$3 binary=$4 ports
  local data="$WORK/data-$label-$engine-$round"
  if [ "$engine" = sqlite ]; then
    start_server "$binary" "$label-sqlite-$round" --data "$data"
    ports=$PORT
  else
    local db="r${round}_$label"
    "$PGBIN/createdb" -h "$WORK" -U kestrova "$db"
    ports=
    for i in $(seq 1 "$INSTANCES"); do
      start_server "$binary" "$label-pg-$round-$i" --data "$data" \
        --store "postgresql://kestrova@$SOCKET:5432/$db"
      ports+=${ports:+,}$PORT
    done
  fi
  "$LOAD" --target kestrova --port "$ports" --scenario writes --clients "$CLIENTS" \
    --seconds "$SECONDS_WRITING" |
    sed "s/^{/{\"binary\":\"$label\",\"engine\":\"$engine\",\"round\":$round,/"
  stop_servers
}

echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for round in $(seq 1 "$ROUNDS"); do
  for engine in $ENGINES; do
    measure current "$engine" "$round" "$SERVER"
    if [ -n "$BASELINE_SERVER" ]; then
      measure baseline "$engine" "$round" "$BASELINE_SERVER"
    fi
  done
done
echo "# load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
