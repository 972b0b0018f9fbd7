#!/usr/bin/env bash
# Starts a private CUPS scheduler that knows nothing of the system's own
# (/etc/cups, /var/spool/cups, /run/cups stay untouched): its configuration,
# spool, cache, state and logs all live in ORVIK_SVC_DIR/cups. Clients reach
# it through CUPS_SERVER (its local socket). Adds the raw queue orvik_raw,
# whose socket:// device is ORVIK_TEST_CUPS_CAPTURE_PORT on loopback, where a
# test's capture server listens; and the printing layer's own queues, so
# that its tests never wait on another test's capture server:
#   orvik_print   raw, its device on ORVIK_TEST_CUPS_PRINT_PORT
#   orvik_psfile  the same device; its driver kind is PostScript (the
#                 option orvik-driver-kind), for output files
#   orvik_reject  refuses every job (cupsreject)
#   orvik_ppd     the same device behind CUPS' sample Generic PostScript
#                 driver, for what a driven queue reports (300 dpi, margins);
#                 the tests send it no jobs
#   orvik_barcode raw, its device on ORVIK_TEST_CUPS_BARCODE_PORT: the jobs
#                 the barcode library prints on its own
#   orvik_dispatch raw, its device on ORVIK_TEST_CUPS_DISPATCH_PORT, for the
#                 processor's printing tests
# The scheduler's programs (backends, filters ...) are the system's, linked
# into a server-bin folder of its own whose backend/ also holds the print
# capture backend orviktcpw. That one runs from the folder
# ORVIK_TEST_CUPS_CAPTURE_DIR, which scripts/install-capture.sh fills from a
# build (done here when the tree has a build; the capture tests do it again
# from the build they test); its spooler client keeps its log under the
# ORVIK_ROOT the scheduler gives its backends, $dir/capture-root.
#   orvik_compose raw, its device on ORVIK_TEST_CUPS_COMPOSE_PORT, for the
#                 processor's page composition tests
#   orvik_targets raw, its device on ORVIK_TEST_CUPS_TARGETS_PORT, for the
#                 processor's raw, PDF and PCL printing and output files
#   orvik_targets_ps the same device; its driver kind is PostScript
#   orvik_fax     a fax queue (its driver fax-test.ppd says so and passes
#                 PDF as it is), its device on ORVIK_TEST_CUPS_FAX_PORT
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
svc_require_dir

command -v cupsd >/dev/null || svc_fail "cupsd is not installed"
dir=$ORVIK_SVC_DIR/cups
mkdir -p "$dir/etc" "$dir/spool/tmp" "$dir/cache" "$dir/state"
# cupsd runs its backends as user lp: they must be able to reach the spool.
chmod 0711 "$ORVIK_SVC_DIR" "$dir"
sock=$dir/cups.sock

# The private server-bin folder. Backends run as user lp (or as whoever runs
# the scheduler, when that is not root): what they run from must be theirs
# to reach, and what root's scheduler runs must be root's alone.
sysbin=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)
serverbin=$dir/serverbin
rm -rf "$serverbin"
mkdir -p "$serverbin/backend" "$dir/capture" "$dir/capture-root"
for e in "$sysbin"/*; do
    [ "$(basename "$e")" = backend ] || ln -s "$e" "$serverbin/"
done
# A capture backend installed into the system's scheduler
# (scripts/install-capture.sh) is not this server's: the build's own one
# stands in its place below.
for e in "$sysbin"/backend/*; do
    [ "$(basename "$e")" = orviktcpw ] || ln -s "$e" "$serverbin/backend/"
done
chmod 0755 "$serverbin" "$serverbin/backend" "$dir/capture"
if [ "$(id -u)" -eq 0 ] && id lp >/dev/null 2>&1; then
    chown lp "$dir/capture-root"
fi
ln -s "$dir/capture/orviktcpw" "$serverbin/backend/orviktcpw"
# A build may be under way beside this start (scripts/test.sh): whatever it
# holds now is only a first fill, and the tests install their own again.
build_bin=$here/../../build/bin
if [ -f "$build_bin/orviktcpw" ]; then
    bash "$here/../install-capture.sh" "$build_bin" "$dir/capture" "$serverbin" >/dev/null 2>&1 || true
fi
read -r ipp_port capture_port print_port barcode_port dispatch_port compose_port targets_port fax_port \
    < <(svc_free_ports 8)

# Anyone who reaches the scheduler may print and see jobs; changing queues
# takes a member of the system group (root), known by the peer credentials
# of the local socket, so nobody can reconfigure it over the loopback port.
cat >"$dir/cupsd.conf" <<CONF
LogLevel warn
MaxLogSize 0
Listen $sock
Listen 127.0.0.1:$ipp_port
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType Basic
DefaultShared No
ErrorPolicy abort-job
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/error.log
AccessLog $dir/access.log
PageLog $dir/page.log
Printcap $dir/printcap
SystemGroup root
FileDevice No
ServerBin $serverbin
SetEnv ORVIK_ROOT $dir/capture-root
CONF

cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" \
    </dev/null >"$dir/console.log" 2>&1 &
svc_record cups $! || { tail -n 30 "$dir"/*.log >&2; svc_fail "cupsd ended at once"; }
export CUPS_SERVER=$sock
# lpstat -r ends with 0 also when nothing answers: its words tell.
svc_wait cups 30 bash -c 'LC_ALL=C lpstat -r | grep -qx "scheduler is running"' || svc_fail "cupsd did not answer"

# The device gives up connecting after a minute and the queue drops a failed
# job instead of stopping, so one test's missing listener cannot hang the
# queue for the next test.
lpadmin -p orvik_raw -E -v "socket://127.0.0.1:$capture_port/?contimeout=60" \
    -o printer-error-policy=abort-job 2>"$dir/lpadmin.log" \
    || { cat "$dir/lpadmin.log" >&2; svc_fail "lpadmin could not add orvik_raw"; }
lpstat -p orvik_raw | grep -q 'enabled' \
    || { lpstat -p orvik_raw >&2; svc_fail "queue orvik_raw is not enabled"; }

# add_queue NAME PORT [lpadmin options...]: a raw queue whose device is a
# capture server on PORT.
add_queue() {
    local name=$1 port=$2
    shift 2
    lpadmin -p "$name" -E -v "socket://127.0.0.1:$port/?contimeout=60" \
        -o printer-error-policy=abort-job "$@" 2>"$dir/lpadmin.log" \
        || { cat "$dir/lpadmin.log" >&2; svc_fail "lpadmin could not add $name"; }
}
add_queue orvik_print "$print_port"
add_queue orvik_psfile "$print_port" -o orvik-driver-kind-default=postscript
add_queue orvik_reject "$print_port"
add_queue orvik_ppd "$print_port" -m drv:///sample.drv/generic.ppd
add_queue orvik_barcode "$barcode_port"
add_queue orvik_dispatch "$dispatch_port"
add_queue orvik_compose "$compose_port"
add_queue orvik_targets "$targets_port"
add_queue orvik_targets_ps "$targets_port" -o orvik-driver-kind-default=postscript
add_queue orvik_fax "$fax_port" -P "$here/fax-test.ppd"
cupsreject -r "the printing layer's tests need a queue that refuses jobs" orvik_reject \
    || svc_fail "cupsreject could not stop orvik_reject taking jobs"
lpstat -a orvik_reject | grep -q 'not accepting' \
    || { lpstat -a orvik_reject >&2; svc_fail "queue orvik_reject still accepts jobs"; }

svc_env CUPS_SERVER "$sock"
svc_env ORVIK_TEST_CUPS_PORT "$ipp_port"
svc_env ORVIK_TEST_CUPS_CAPTURE_PORT "$capture_port"
svc_env ORVIK_TEST_CUPS_PRINT_PORT "$print_port"
svc_env ORVIK_TEST_CUPS_BARCODE_PORT "$barcode_port"
svc_env ORVIK_TEST_CUPS_DISPATCH_PORT "$dispatch_port"
svc_env ORVIK_TEST_CUPS_SERVERBIN "$serverbin"
svc_env ORVIK_TEST_CUPS_CAPTURE_DIR "$dir/capture"
svc_env ORVIK_TEST_CUPS_COMPOSE_PORT "$compose_port"
svc_env ORVIK_TEST_CUPS_TARGETS_PORT "$targets_port"
svc_env ORVIK_TEST_CUPS_FAX_PORT "$fax_port"
echo "services: CUPS on $sock and 127.0.0.1:$ipp_port"
