#!/usr/bin/env bash
# Event streams spread over several kestrova-server instances that share one PostgreSQL
# database: memory per stream, write → event latency across instances, fan-out to watchers on
# every instance, and one instance's kill -9 and restart. One JSON line on stdout (see
# streams/ClusterLoad.cpp for every figure).
#
#   bench/server/run-cluster-streams.sh                     small sizes, about a minute
#   STREAMS=100000 WRITES=1000 bench/server/run-cluster-streams.sh
#                                                           100,000 streams on 6 instances
#
# INSTANCES   servers on one throw-away PostgreSQL cluster (default 6), each with its own port,
#             all with the same --data folder, as in docs/deploy.md.
# STREAMS     streams on as many nodes, STREAMS_PER_USER per account; FANOUT more watch one node.
#             Stream i is held by instance i mod INSTANCES.
# HOLDERS     processes of the load generator holding the streams (default: enough that none
#             holds more than PER_HOLDER, so each stays within one process's open-file limit).
# WRITES      single writes, one at a time, each through another instance than the one holding
#             its node's stream; FANOUT_WRITES writes to the node FANOUT streams watch.
# RESTART_WRITERS writers write without pause, each to its own node watched on the last
#             instance, through every instance in turn: write → event under that load for
#             LOADED_MS, then the last instance is killed with SIGKILL and started again after
#             DOWN_MS (systemd's RestartSec is 2 s).
# THREADS     the servers' --threads (default: one per core).
# PG_OPTIONS  more settings for PostgreSQL (e.g. "-c synchronous_commit=off"); by default it
#             runs with its own defaults (fsync on, synchronous commit).
set -euo pipefail
BUILD=${BUILD:-build}
INSTANCES=${INSTANCES:-6}
STREAMS=${STREAMS:-6000}
FANOUT=${FANOUT:-1000}
STREAMS_PER_USER=${STREAMS_PER_USER:-1000}
PER_HOLDER=${PER_HOLDER:-18000}
WRITES=${WRITES:-300}
FANOUT_WRITES=${FANOUT_WRITES:-20}
RESTART_WRITERS=${RESTART_WRITERS:-50}
DOWN_MS=${DOWN_MS:-2000}
LOADED_MS=${LOADED_MS:-3000}
THREADS=${THREADS:-}
PG_OPTIONS=${PG_OPTIONS:-}
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}

SERVER=$(realpath "${SERVER:-$BUILD/bin/kestrova-server}")
LOAD=$(realpath "$BUILD/bin/kestrova-bench-cluster")
TOTAL=$((STREAMS + FANOUT))
HOLDERS=${HOLDERS:-$(((TOTAL + PER_HOLDER - 1) / PER_HOLDER))}
((HOLDERS < 2)) && HOLDERS=2

ulimit -n "$(ulimit -Hn)"
for need in "$((TOTAL / INSTANCES + 512)) per server" "$((TOTAL / HOLDERS + 512)) per holder"; do
  if ((${need%% *} > $(ulimit -n))); then
    echo "this run needs $need file descriptors; this machine allows $(ulimit -n):" \
      "raise INSTANCES or HOLDERS" >&2
    exit 1
  fi
done

source "$(dirname "$0")/../../scripts/throwaway-postgres.sh"
trap throwaway_postgres_stop EXIT
throwaway_postgres_start kestrova-cluster "$PG_OPTIONS"
"${RUNAS[@]}" "$PGBIN/createdb" -h "$WORK" -U kestrova kestrova
STORE="postgresql://kestrova@$SOCKET:5432/kestrova"

free_port() { # a port below the ephemeral range that nothing listens on
  local port
  while :; do
    port=$((20000 + RANDOM % 10000))
    ss -Htln "sport = :$port" | grep -q . || [[ ",$PORTS," == *",$port,"* ]] || { echo "$port"; return; }
  done
}
PORTS=
for _ in $(seq 1 "$INSTANCES"); do PORTS=${PORTS:+$PORTS,}$(free_port); done

mkdir "$WORK/data" "$WORK/run"
cd "$WORK/run"
echo "# $INSTANCES instances, $STREAMS streams + $FANOUT watchers of one node, $HOLDERS holders" >&2
"$LOAD" --ports "$PORTS" --streams "$STREAMS" --fanout "$FANOUT" \
  --streams-per-user "$STREAMS_PER_USER" --holders "$HOLDERS" --writes "$WRITES" \
  --fanout-writes "$FANOUT_WRITES" --restart-writers "$RESTART_WRITERS" --down-ms "$DOWN_MS" --loaded-ms "$LOADED_MS" -- \
  "$SERVER" --listen "127.0.0.1:{port}" --data "$WORK/data" --store "$STORE" \
  --max-connections $((TOTAL / INSTANCES + 1000)) \
  --max-streams-per-user $((STREAMS_PER_USER + FANOUT)) ${THREADS:+--threads "$THREADS"} ||
  { status=$?; tail -n 5 server-*.err >&2 || true; exit $status; }
