#!/usr/bin/env bash
# The fuzz targets: builds them with clang (libFuzzer, address and
# undefined-behaviour sanitizers) into build-fuzz/, replays the inputs kept
# under fuzz/regressions/<target>/, then runs each target for a fixed time
# over its seed corpus fuzz/corpus/<target>/. A crash, a leak, a time-out or
# a broken promise fails the run; its input is copied to
# fuzz/regressions/<target>/ to be looked at, mended and kept.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]
#
# SECONDS is the time per target (default 5, as CI runs it); TARGET limits
# the run to some targets (names as in fuzz/, without ".cpp"). For a long
# run of one target: scripts/fuzz.sh 3600 escstrip
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-5}
shift || true
build=$root/build-fuzz
jobs=$(nproc)

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for src in fuzz/*.cpp; do
        targets+=("$(basename "$src" .cpp)")
    done
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DORVIK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build_targets=()
for t in "${targets[@]}"; do
    build_targets+=("fuzz_$t")
done
ninja -C "$build" -j "$jobs" "${build_targets[@]}"

# The targets write their scratch files under a temporary folder of their
# own; a memory-backed one keeps the runs quick.
work=$(mktemp -d "${TMPDIR:-/tmp}/orvik-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=$(mktemp -d /dev/shm/orvik-fuzz.XXXXXX)
    trap 'rm -rf "$work" "$TMPDIR"' EXIT
fi

status=0
for t in "${targets[@]}"; do
    exe=$build/fuzz/fuzz_$t
    regressions=$root/fuzz/regressions/$t
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        echo "fuzz: $t: replaying $(ls "$regressions" | wc -l) kept inputs"
        if ! "$exe" -rss_limit_mb=2048 "$regressions"/* >"$work/$t.replay.log" 2>&1; then
            tail -n 40 "$work/$t.replay.log"
            echo "fuzz: $t: a kept input fails again" >&2
            status=1
            continue
        fi
    fi
    # The seeds are copied: new inputs that libFuzzer finds go to the copy,
    # the repository's corpus stays as it is.
    corpus=$work/corpus-$t
    mkdir -p "$corpus" "$work/artifacts-$t"
    cp "$root/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true
    echo "fuzz: $t: ${seconds}s"
    if ! "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts-$t/" "$corpus" >"$work/$t.log" 2>&1; then
        tail -n 40 "$work/$t.log"
        mkdir -p "$regressions"
        cp "$work/artifacts-$t"/* "$regressions"/ 2>/dev/null || true
        echo "fuzz: $t failed; its input is in fuzz/regressions/$t/" >&2
        status=1
        continue
    fi
    grep -E "stat::number_of_executed_units|cov:" "$work/$t.log" | tail -n 2 || true
done
exit $status
