#!/usr/bin/env bash
# The demo: one Greek DOS invoice travels the whole road on this machine.
#
#   scripts/demo.sh             the invoice's road, then everything stops
#   scripts/demo.sh --keep      the same, and the road keeps running
#   scripts/demo.sh --stop ROOT stops a road that --keep left running
#
# Installs the missing Debian packages (scripts/deps.sh), builds every
# program and library of the system when needed (the control program
# among them), starts a private MariaDB and CUPS (scripts/services/), sets
# up a private root from the demo configuration (scripts/demo/), starts the
# log service zlogmsg and the service orviksv (which starts the listener,
# the processor, the database processor and the background jobs), prints
# the sample invoice
# with lp to a queue whose device is the capture backend orviktcpw, shows a
# line for each stage the invoice passes, and ends by showing the PDF, the
# delivered file, the document's row and properties in the database and the
# first words of its word index. Everything it started is stopped however
# it ends, unless --keep asked for the road to stay (then only a failure
# stops it); the root folder with the documents stays (its path is shown).
# With --keep the demo ends by telling how to open the control program on
# the road (ROOT/demo.env holds everything the road uses), how to print
# another document, where to look and how to stop the road; what is
# running is written to ROOT/demo.run, which --stop reads.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
build=$top/build
bin=$build/bin
services=$top/scripts/services

usage() {
    echo "usage: scripts/demo.sh [--keep] | scripts/demo.sh --stop ROOT" >&2
    exit 2
}
keep=0
stop_root=""
case "${1:-}" in
"") ;;
--keep) [ $# -eq 1 ] || usage; keep=1 ;;
--stop) [ $# -eq 2 ] || usage; stop_root=$2 ;;
*) usage ;;
esac

# Stops the service (which asks the four workers to close; each ends once
# its threads have), the log service the demo started and the private
# servers of ORVIK_SVC_DIR, and removes that folder. Status 1 when a
# server did not stop.
stop_road() {
    local service=$1 svc_dir=$2 logsvc=${3:-} rc=0
    if [ -n "$service" ] && kill -0 "$service" 2>/dev/null; then
        local workers w i
        workers=$(pgrep -P "$service" || true)
        kill -TERM "$service" 2>/dev/null || true
        # The demo's own child is reaped here; one that --keep left running
        # is no child of --stop's shell and is watched until it has gone.
        wait "$service" 2>/dev/null || true
        for ((i = 0; i < 600; i++)); do
            kill -0 "$service" 2>/dev/null || break
            sleep 0.1
        done
        for w in $workers; do
            for ((i = 0; i < 600; i++)); do
                kill -0 "$w" 2>/dev/null || break
                sleep 0.1
            done
            if kill -0 "$w" 2>/dev/null; then
                echo "demo: worker $w did not end; killing it" >&2
                kill -KILL "$w" 2>/dev/null || true
            fi
        done
    fi
    if [ -n "$logsvc" ] && kill -0 "$logsvc" 2>/dev/null; then
        kill -TERM "$logsvc" 2>/dev/null || true
        wait "$logsvc" 2>/dev/null || true
        for ((i = 0; i < 100; i++)); do
            kill -0 "$logsvc" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$logsvc" 2>/dev/null && rc=1
    fi
    if [ -n "$svc_dir" ] && [ -d "$svc_dir" ]; then
        ORVIK_SVC_DIR=$svc_dir bash "$services/stop-all.sh" || rc=1
        rm -rf "$svc_dir"
    fi
    return "$rc"
}

if [ -n "$stop_root" ]; then
    run=$stop_root/demo.run
    [ -f "$run" ] || { echo "demo: $run is missing: no road of scripts/demo.sh --keep there" >&2; exit 1; }
    service=$(sed -n 's/^service=//p' "$run")
    svc_dir=$(sed -n 's/^services=//p' "$run")
    logsvc=$(sed -n 's/^logservice=//p' "$run")
    [[ $service =~ ^[0-9]*$ ]] || { echo "demo: $run names no service process" >&2; exit 1; }
    [[ $logsvc =~ ^[0-9]*$ ]] || { echo "demo: $run names no log service process" >&2; exit 1; }
    case $svc_dir in /tmp/orvik-demo-svc.*) ;; *) echo "demo: $run names no services folder of the demo" >&2; exit 1 ;; esac
    # The process must still be the demo's service, not a later one that
    # took its number.
    if [ -n "$service" ] && [ "$(cat "/proc/$service/comm" 2>/dev/null)" != "orviksv" ]; then
        service=""
    fi
    if [ -n "$logsvc" ] && [ "$(cat "/proc/$logsvc/comm" 2>/dev/null)" != "zlogmsg" ]; then
        logsvc=""
    fi
    stop_road "$service" "$svc_dir" "$logsvc" || exit 1
    rm -f "$run"
    echo "demo: stopped; the documents stay in $stop_root"
    exit 0
fi

service_pid=""
logsvc_pid=""
svc_dir_made=""
kept=0
started=$SECONDS
cleanup() {
    local rc=$?
    trap - EXIT INT TERM HUP
    if [ "$kept" -eq 0 ]; then
        if [ -n "$service_pid" ] || [ -n "$logsvc_pid" ]; then
            stop_road "$service_pid" "" "$logsvc_pid" || true
        fi
        if [ -n "$svc_dir_made" ]; then
            stop_road "" "$svc_dir_made" || rc=1
        fi
    fi
    [ "$rc" -eq 0 ] || echo "demo: failed (status $rc)" >&2
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

step() { printf '\n== %s\n' "$*"; }
fail() {
    echo "demo: $*" >&2
    exit 1
}

step "Packages"
bash "$top/scripts/deps.sh"

step "Build"
# Every program and library the README names: the road's, the control
# program and its installer, the log service and the maker's libraries.
programs=(orvikreg orvikschema orviklis orvikex orvikdb orvikcpy orviksv orviktcpw ztaxapi barwrap
    orvik pmoninst zlogmsg tesk zencdec)
[ -f "$build/build.ninja" ] || cmake -S "$top" -B "$build" -G Ninja
ninja -C "$build" "${programs[@]}"

step "Private MariaDB and CUPS"
ORVIK_SVC_DIR=$(mktemp -d /tmp/orvik-demo-svc.XXXXXX)
export ORVIK_SVC_DIR
svc_dir_made=$ORVIK_SVC_DIR
for s in mariadb cups; do
    bash "$services/start-$s.sh" >"$ORVIK_SVC_DIR/start-$s.log" 2>&1 &
    eval "pid_$s=\$!"
done
# shellcheck disable=SC2154
wait "$pid_mariadb" || { cat "$ORVIK_SVC_DIR/start-mariadb.log" >&2; fail "MariaDB did not start"; }
# shellcheck disable=SC2154
wait "$pid_cups" || { cat "$ORVIK_SVC_DIR/start-cups.log" >&2; fail "CUPS did not start"; }
cat "$ORVIK_SVC_DIR"/start-*.log
set -a
# shellcheck source=/dev/null
. "$ORVIK_SVC_DIR/env"
set +a

step "Root folder and configuration"
demo_root=$(mktemp -d /tmp/orvik-demo.XXXXXX)
ORVIK_PROGRAM_BIN=$bin bash "$top/scripts/demo/setup-root.sh" "$demo_root"
set -a
# shellcheck source=/dev/null
. "$demo_root/demo.env"
set +a
echo "root $ORVIK_DEMO_ROOT, listener port $ORVIK_DEMO_PORT, database $ORVIK_DEMO_DB"
echo "queue $ORVIK_DEMO_QUEUE: $(lpstat -v "$ORVIK_DEMO_QUEUE")"

step "Log service"
# The programs post their log lines to the log service on 127.0.0.1:20110,
# where the control program's live log windows read them.
logport=20110
if (exec 3<>"/dev/tcp/127.0.0.1/$logport") 2>/dev/null; then
    echo "something already answers on 127.0.0.1:$logport (a log service of another road?): the lines go there"
else
    if [ "$keep" -eq 1 ]; then
        setsid "$bin/zlogmsg" --port "$logport" >"$demo_root/zlogmsg.log" 2>&1 </dev/null &
    else
        "$bin/zlogmsg" --port "$logport" >"$demo_root/zlogmsg.log" 2>&1 </dev/null &
    fi
    logsvc_pid=$!
    for ((i = 0; i < 100; i++)); do
        grep -q '^zlogmsg: listening' "$demo_root/zlogmsg.log" 2>/dev/null && break
        kill -0 "$logsvc_pid" 2>/dev/null || { cat "$demo_root/zlogmsg.log" >&2; fail "the log service ended"; }
        sleep 0.1
    done
    grep -q '^zlogmsg: listening' "$demo_root/zlogmsg.log" || fail "the log service did not listen"
    echo "zlogmsg (pid $logsvc_pid) keeps the programs' last log lines on 127.0.0.1:$logport"
fi

step "Service"
if [ "$keep" -eq 1 ]; then
    # A session of its own, so that the road outlives this script and its
    # terminal.
    setsid "$bin/orviksv" >"$demo_root/orviksv.log" 2>&1 </dev/null &
else
    "$bin/orviksv" >"$demo_root/orviksv.log" 2>&1 &
fi
service_pid=$!
echo "orviksv (pid $service_pid) starts orviklis, orvikex, orvikdb and orvikcpy from $bin"

# The day log of all the programs; waits until it holds the text.
daylog() { cat "$TESKLOGD"/*.log 2>/dev/null || true; }
wait_for() {
    local what=$1 limit=$2
    shift 2
    local end=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || { daylog | tail -n 40 >&2; fail "$what: not within $limit seconds"; }
        kill -0 "$service_pid" 2>/dev/null || fail "the service ended"
        sleep 0.2
    done
}
sql() {
    MYSQL_PWD=$ORVIK_TEST_MYSQL_PWD mariadb --no-defaults -h "$ORVIK_TEST_MYSQL_HOST" -P "$ORVIK_TEST_MYSQL_PORT" \
        -u "$ORVIK_TEST_MYSQL_USER" "$ORVIK_DEMO_DB" "$@"
}
listening() { daylog | grep -q 'Orviklis.Exe temp ascii: '; }
wait_for "the listener" 60 listening
echo "listening on 127.0.0.1:$ORVIK_DEMO_PORT"

step "Printing the invoice"
echo "sample: $ORVIK_DEMO_SAMPLE (Greek DOS code page 737 with printer escapes):"
sed -n 4,7p "$ORVIK_DEMO_SAMPLE" | iconv -f CP737 -t UTF-8 | tr -d '\r' | sed 's/^/    /'
lp -d "$ORVIK_DEMO_QUEUE" -t "Invoice TP-000123" "$ORVIK_DEMO_SAMPLE"

# The listener's and the processor's lines in the day log tell the first
# two stages: their files pass too quickly to be seen.
captured() { daylog | grep -q ' L Completed 1, got '; }
pdf_made() { daylog | grep -q ' X Finished printing .*\.tx1'; }
# The archived PDF may come before the properties.
filed() {
    [ "$(sql -N -e 'SELECT COUNT(*) FROM ORVIK_MAIN WHERE IMGSIZE > 0')" -ge 1 ] &&
        [ "$(sql -N -e 'SELECT COUNT(*) FROM ORVIK_PROP')" -ge 1 ]
}
delivered() { compgen -G "$ORVIK_DEMO_OUT/*.pdf"; }

wait_for "capture" 60 captured
printf '  [%3ss] captured: the backend sent it to the listener, which wrote it into %s\n' $((SECONDS - started)) \
    "$ORVIK_DEMO_SPOOL/1"
wait_for "the PDF" 60 pdf_made
printf '  [%3ss] PDF made: the processor composed it on the invoice form\n' $((SECONDS - started))
wait_for "filing" 60 filed
printf '  [%3ss] filed: row, properties and words in MariaDB, PDF archived\n' $((SECONDS - started))
wait_for "delivery" 60 delivered
printf '  [%3ss] delivered: the background jobs moved the PDF into %s\n' $((SECONDS - started)) "$ORVIK_DEMO_OUT"

step "Where the documents are"
pdf=$(compgen -G "$ORVIK_DEMO_OUT/*.pdf" | head -n 1)
echo "delivered PDF:"
echo "    $pdf ($(stat -c %s "$pdf") bytes)"
echo "archive (the PDF filed with the row):"
for z in "$ORVIK_DEMO_ARCHIVE"/*/*.zip; do
    echo "    $z"
    unzip -l "$z" | sed -n '4,$p' | head -n -2 | sed 's/^/        /'
done
if command -v pdftotext >/dev/null; then
    echo "the PDF's text:"
    pdftotext -layout "$pdf" - | grep -v '^\s*$' | sed 's/^/    /'
fi

step "The document in the database $ORVIK_DEMO_DB"
sql -t -e 'SELECT STATIONID, SEQNO, DOCID, DOCDATE, CREDAYTIME, IMGSIZE FROM ORVIK_MAIN'
sql -t -e 'SELECT PNAME, PVALUE FROM ORVIK_PROP ORDER BY PRID'
echo "first words of its word index (words are kept in a normalised Latin form):"
sql -N -e "SELECT W.WSTR FROM ORVIK_LEX L JOIN ORVIK_WORD W ON W.WID = L.WID
           WHERE W.WSTR REGEXP '^[a-z]{3,}' ORDER BY W.WID LIMIT 12" | paste -sd ' ' | sed 's/^/    /'

if [ "$keep" -eq 0 ]; then
    step "Done in $((SECONDS - started)) seconds; stopping what the demo started"
    echo "the documents stay in $ORVIK_DEMO_ROOT"
    exit 0
fi

printf 'service=%s\nservices=%s\nlogservice=%s\n' "$service_pid" "$ORVIK_SVC_DIR" "$logsvc_pid" >"$ORVIK_DEMO_ROOT/demo.run"
kept=1
step "Done in $((SECONDS - started)) seconds; the road keeps running"
cat <<EOF
$ORVIK_DEMO_ROOT/demo.env holds everything the road uses (root, logs, print
server, database); read it into a shell first:
    . $ORVIK_DEMO_ROOT/demo.env

Then open the control program on this road (its workers, printers and live
logs):
    $bin/orvik

Print another document: any text the definition INVOICES takes, for example
the sample with its own document number (the number a document's row is
filed under):
    sed 's/000123/000124/' \$ORVIK_DEMO_SAMPLE | lp -d \$ORVIK_DEMO_QUEUE

Where to look:
    day log (code page 1253)   iconv -f CP1253 -t UTF-8 $TESKLOGD/$(date +%Y%m%d).log | tail -n 40
    delivered PDFs             $ORVIK_DEMO_OUT
    archive ZIP files          $ORVIK_DEMO_ARCHIVE
    spool and hand-off folders $ORVIK_DEMO_SPOOL, $ORVIK_DEMO_ROOT/rdbms
    settings                   $bin/orvikreg export 'HKLM\Software\Tesk Marlov\Orvik' settings.reg
    the form                   $ORVIK_DEMO_ROOT/forms/invoice.xml
    database $ORVIK_DEMO_DB         MYSQL_PWD=\$ORVIK_TEST_MYSQL_PWD mariadb --no-defaults -h \$ORVIK_TEST_MYSQL_HOST \\
                                   -P \$ORVIK_TEST_MYSQL_PORT -u \$ORVIK_TEST_MYSQL_USER $ORVIK_DEMO_DB

A setting saved in the control program (Edit > Preferences) reaches the
workers at once: the control program tells them to reload. One changed with
orvikreg import takes effect when a worker starts: end it,
    kill -TERM \$(pgrep -P $service_pid -x orvikex)
(or orviklis, orvikdb, orvikcpy), and the service starts it again within 3
seconds. A changed form is seen by the processor within a minute.

Stop it (the documents stay):
    scripts/demo.sh --stop $ORVIK_DEMO_ROOT
EOF

