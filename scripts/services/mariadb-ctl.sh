#!/usr/bin/env bash
# Stops or starts again the MariaDB server that start-mariadb.sh started in
# ORVIK_SVC_DIR, with the same data, port and socket: tests of a database
# that goes away in the middle of the work and comes back.
#
#   scripts/services/mariadb-ctl.sh stop|start
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
[ -n "${ORVIK_SVC_DIR:-}" ] || svc_fail "ORVIK_SVC_DIR is not set"
dir=$ORVIK_SVC_DIR/mariadb
[ -f "$dir/args" ] || svc_fail "no MariaDB server was started in $ORVIK_SVC_DIR"

case "${1:-}" in
stop)
    svc_stop mariadb
    ;;
start)
    svc_alive mariadb && exit 0
    mapfile -d '' args <"$dir/args"
    mariadbd "${args[@]}" </dev/null >>"$dir/console.log" 2>&1 &
    svc_record mariadb $! || svc_fail "mariadbd ended at once"
    svc_wait mariadb 60 mariadb-admin --no-defaults --socket="$dir/mariadbd.sock" -uroot ping \
        || svc_fail "mariadbd did not answer"
    ;;
*)
    svc_fail "usage: mariadb-ctl.sh stop|start"
    ;;
esac
