#!/usr/bin/env bash
# Runs the server protocol and storage tests against PostgreSQL, then the tests of two server
# instances sharing one database, on a throw-away cluster in a temp folder. The cluster listens only on a
# unix socket in that folder and runs as an unprivileged user (initdb refuses root: as root, the
# cluster belongs to "nobody"). Missing PostgreSQL programs fail the run; they never skip it.
#   scripts/test-postgres.sh BUILD_DIR [TEST_PROGRAM...]   (default: the three test programs)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
shift || true
TESTS=("$@")
if [ ${#TESTS[@]} -eq 0 ]; then
  TESTS=(kestrova-server-protocol-tests kestrova-server-storage-tests kestrova-server-cluster-tests)
fi
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
for tool in initdb pg_ctl postgres createdb pg_dump; do
  if [ ! -x "$PGBIN/$tool" ]; then
    echo "test-postgres: $PGBIN/$tool is missing (scripts/install-deps.sh installs postgresql)" >&2
    exit 1
  fi
done
for test in "${TESTS[@]}"; do
  if [ ! -x "$BUILD/bin/$test" ]; then
    echo "test-postgres: $BUILD/bin/$test is not built" >&2
    exit 1
  fi
done

WORK=$(mktemp -d /tmp/kestrova-pg-XXXXXX)
RUNAS=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$WORK"
  RUNAS=(runuser -u nobody --)
fi
stop_cluster() {
  "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$WORK/cluster" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap stop_cluster EXIT

"${RUNAS[@]}" "$PGBIN/initdb" -D "$WORK/cluster" -U kestrova --auth=trust -E UTF8 \
  --locale=C.UTF-8 >"$WORK/initdb.log" 2>&1 || { cat "$WORK/initdb.log" >&2; exit 1; }
# fsync off only spares the disk: what the tests kill is kestrova-server, never PostgreSQL, and
# commits are still acknowledged only once PostgreSQL has them.
"${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$WORK/cluster" -l "$WORK/postgres.log" -w -t 60 \
  -o "-c listen_addresses='' -c unix_socket_directories='$WORK' -c port=5432 -c fsync=off -c max_connections=200" \
  start >/dev/null || { cat "$WORK/postgres.log" >&2; exit 1; }

SOCKET=$(printf '%s' "$WORK" | sed 's|/|%2F|g')
export KESTROVA_TEST_STORE="postgresql://kestrova@$SOCKET:5432"
export PATH="$PGBIN:$PATH"
status=0
for test in "${TESTS[@]}"; do
  echo "== $test against PostgreSQL"
  "$BUILD/bin/$test" --gtest_brief=1 || status=1
done
exit $status
