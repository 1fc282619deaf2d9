# Sourced by the scripts that need a throw-away PostgreSQL cluster. The cluster lives in a fresh
# temp folder (WORK) and listens only on a unix socket there; as root it belongs to "nobody"
# (initdb refuses root).
#   throwaway_postgres_start NAME [SETTINGS]  makes WORK (/tmp/NAME-XXXXXX), starts the cluster
#                                              with SETTINGS ("-c fsync=off …"); sets RUNAS and
#                                              SOCKET (WORK, escaped for a postgresql:// address)
#   throwaway_postgres_stop [MODE]             stops it (pg_ctl's mode, default immediate) and
#                                              removes WORK; safe to call when nothing started
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
WORK=
RUNAS=()

throwaway_postgres_start() {
  WORK=$(mktemp -d "/tmp/$1-XXXXXX")
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$WORK"
    RUNAS=(runuser -u nobody --)
  fi
  "${RUNAS[@]}" "$PGBIN/initdb" -D "$WORK/cluster" -U kestrova --auth=trust -E UTF8 \
    --locale=C.UTF-8 >"$WORK/initdb.log" 2>&1 || { cat "$WORK/initdb.log" >&2; return 1; }
  "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$WORK/cluster" -l "$WORK/postgres.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$WORK' -c port=5432 ${2:-}" \
    start >/dev/null || { cat "$WORK/postgres.log" >&2; return 1; }
  SOCKET=$(printf '%s' "$WORK" | sed 's|/|%2F|g')
}

throwaway_postgres_stop() {
  if [ -n "$WORK" ]; then
    "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$WORK/cluster" -m "${1:-immediate}" stop >/dev/null 2>&1 || true
    rm -rf "$WORK"
  fi
}
