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

source "$(dirname "$0")/throwaway-postgres.sh"
trap throwaway_postgres_stop EXIT
# fsync off only spares the disk: what the tests kill is kestrova-server, never PostgreSQL, and
# commits are still acknowledged only once PostgreSQL has them.
throwaway_postgres_start kestrova-pg "-c fsync=off -c max_connections=200"
export KESTROVA_TEST_STORE="postgresql://kestrova@$SOCKET:5432"
export PATH="$PGBIN:$PATH"
status=0
for test in "${TESTS[@]}"; do
  echo "== $test against PostgreSQL"
  "$BUILD/bin/$test" --gtest_brief=1 || status=1
done
exit $status
