#!/usr/bin/env bash
# Starts every service the tests use and writes their connection facts to
# ORVIK_SVC_DIR/env (source it before running the tests). Without
# ORVIK_SVC_DIR a new folder under /tmp is made. On failure whatever was
# started is stopped again.
#
#   export ORVIK_SVC_DIR=$(mktemp -d /tmp/orvik-svc.XXXXXX)
#   scripts/services/start-all.sh && . "$ORVIK_SVC_DIR/env"
#   ...
#   scripts/services/stop-all.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
if [ -z "${ORVIK_SVC_DIR:-}" ]; then
    ORVIK_SVC_DIR=$(mktemp -d /tmp/orvik-svc.XXXXXX)
    export ORVIK_SVC_DIR
fi
svc_require_dir
: >"$ORVIK_SVC_DIR/env"

command -v gs >/dev/null || svc_fail "Ghostscript (gs) is not installed"

# They start one beside the other; each writes its own env part.
names=(mariadb cups smtp smtptls tls)
pids=()
for n in "${names[@]}"; do
    bash "$here/start-$n.sh" &
    pids+=($!)
done
failed=()
for i in "${!names[@]}"; do
    wait "${pids[$i]}" || failed+=("${names[$i]}")
done
if [ ${#failed[@]} -gt 0 ]; then
    bash "$here/stop-all.sh"
    svc_fail "could not start: ${failed[*]} (logs in $ORVIK_SVC_DIR)"
fi
echo "services: connection facts in $ORVIK_SVC_DIR/env"
