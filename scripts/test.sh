#!/usr/bin/env bash
# The test command: installs missing Debian packages, configures and builds
# into build/, starts the test services (MariaDB, CUPS, SMTP sink) in a
# temporary folder, runs every test with ctest, runs the fuzz targets
# briefly (scripts/fuzz.sh, into build-fuzz/), and stops the services again
# however the run ends. Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=$root/build
services=$root/scripts/services

starter=""
svc_dir_made=""
cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    # A start still under way is let finish, so that all it started is
    # recorded and stopped.
    [ -z "$starter" ] || wait "$starter" 2>/dev/null || true
    if [ -n "$svc_dir_made" ]; then
        bash "$services/stop-all.sh" || rc=1
        rm -rf "$svc_dir_made"
    fi
    echo "test: finished in ${SECONDS}s with status $rc"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

bash "$root/scripts/deps.sh"

# The services start while the build runs.
ORVIK_SVC_DIR=$(mktemp -d /tmp/orvik-svc.XXXXXX)
export ORVIK_SVC_DIR
svc_dir_made=$ORVIK_SVC_DIR
bash "$services/start-all.sh" >"$ORVIK_SVC_DIR/start.log" 2>&1 </dev/null &
starter=$!

cmake -S "$root" -B "$build" -G Ninja
ninja -C "$build" -j "$jobs"

started=0
wait "$starter" && started=1
starter=""
cat "$ORVIK_SVC_DIR/start.log"
[ "$started" -eq 1 ] || { echo "test: the test services did not start" >&2; exit 1; }

set -a
. "$ORVIK_SVC_DIR/env"
set +a
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# Every fuzz target for a few seconds over its corpus, after its kept
# crash inputs.
bash "$root/scripts/fuzz.sh" 5
