#!/usr/bin/env bash
# Stops every daemon that the start scripts recorded in ORVIK_SVC_DIR/pids,
# also after a start that failed half-way. The folder itself stays (its logs
# may tell why a test failed); whoever made it removes it.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
[ -n "${ORVIK_SVC_DIR:-}" ] || svc_fail "ORVIK_SVC_DIR is not set"
[ -d "$ORVIK_SVC_DIR/pids" ] || exit 0
for f in "$ORVIK_SVC_DIR"/pids/*.pid; do
    [ -e "$f" ] || continue
    svc_stop "$(basename "$f" .pid)" &
done
wait
exit 0
