#!/usr/bin/env bash
# Sets up an Orvik root folder for the demo road: one document definition
# INVOICES (the Greek invoice form invoice.xml, a PDF delivered by the
# background jobs, a PDF and a database copy filed by the database
# processor) and one MariaDB database definition. Used by scripts/demo.sh
# and by the road tests (road/tests/road_fixture.h); reusable by any test
# that wants the whole road.
#
#   scripts/demo/setup-root.sh ROOT
#
# Reads from the environment:
#   ORVIK_TEST_MYSQL_HOST, ORVIK_TEST_MYSQL_PORT, ORVIK_TEST_MYSQL_USER,
#   ORVIK_TEST_MYSQL_PWD   the MariaDB server (the test services' env file);
#                          the password goes only into the registry of ROOT
#   ORVIK_PROGRAM_BIN      the build's program folder (default build/bin)
#   ORVIK_DEMO_DB          database name, beginning "orvik_" (default
#                          orvik_demo): dropped and made anew, with the
#                          document tables
#   ORVIK_DEMO_PORT        the listener's port (default: a free port)
#   ORVIK_DEMO_PRINTER     the CUPS queue the print actions name; the PDF is
#                          written by its driver, nothing goes to its device
#                          (default orvik_demo_pdf)
#   ORVIK_DEMO_QUEUE       the capture queue applications print to (default
#                          orvik_demo)
#   CUPS_SERVER, ORVIK_TEST_CUPS_SERVERBIN, ORVIK_TEST_CUPS_CAPTURE_DIR
#                          when all three are set (the test services' CUPS),
#                          the capture backend of the build is installed
#                          into that scheduler and both queues are made (the
#                          capture queue's device is
#                          orviktcpw://127.0.0.1:PORT/INVOICES); making
#                          queues takes root
#
# Makes in ROOT: root/ (ORVIK_ROOT: the registry), data/ (TESKLOGD: day
# logs), spool/ (spool folders, spool/outdir the output queue), rdbms/
# (database hand-off), archive/ (archive ZIP files), out/ (delivered
# PDFs), forms/invoice.xml, invoice.prn (the sample print file), and
# ROOT/demo.env (readable by its owner alone), "export NAME=value" lines
# for a shell (or a test) to read: everything a program of the road, the
# control program and a database client need to reach it:
#   ORVIK_ROOT TESKLOGD ORVIK_DEMO_ROOT ORVIK_DEMO_PORT ORVIK_DEMO_DB
#   ORVIK_DEMO_PRINTER ORVIK_DEMO_QUEUE ORVIK_DEMO_SAMPLE ORVIK_DEMO_OUT
#   ORVIK_DEMO_ARCHIVE ORVIK_DEMO_SPOOL, the database server's
#   ORVIK_TEST_MYSQL_HOST ORVIK_TEST_MYSQL_PORT ORVIK_TEST_MYSQL_USER
#   ORVIK_TEST_MYSQL_PWD, and CUPS_SERVER when it is set
# Exit status 0 when all is set up, else 1 with the reason on stderr.
set -euo pipefail
# "&" in a replacement text is the text itself: not here.
shopt -u patsub_replacement 2>/dev/null || true
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)

fail() {
    echo "setup-root: $*" >&2
    exit 1
}

[ $# -eq 1 ] || fail "usage: setup-root.sh ROOT"
mkdir -p "$1"
root=$(cd "$1" && pwd)
bin=${ORVIK_PROGRAM_BIN:-$top/build/bin}
db=${ORVIK_DEMO_DB:-orvik_demo}
printer=${ORVIK_DEMO_PRINTER:-orvik_demo_pdf}
queue=${ORVIK_DEMO_QUEUE:-orvik_demo}
for v in ORVIK_TEST_MYSQL_HOST ORVIK_TEST_MYSQL_PORT ORVIK_TEST_MYSQL_USER ORVIK_TEST_MYSQL_PWD; do
    [ -n "${!v:-}" ] || fail "$v is not set (start the services: scripts/services/start-all.sh, then read \$ORVIK_SVC_DIR/env)"
done
[ -x "$bin/orvikreg" ] || fail "$bin/orvikreg is missing (build first)"
[ -x "$bin/orvikschema" ] || fail "$bin/orvikschema is missing (build first)"
[[ $db =~ ^orvik_[A-Za-z0-9_]+$ ]] || fail "database name $db does not begin with orvik_ or holds other than letters, digits and _"
[[ $printer =~ ^[A-Za-z0-9_]+$ && $queue =~ ^[A-Za-z0-9_]+$ ]] || fail "queue names are letters, digits and _"
case $root in *[\"\'\\]*) fail "the root folder's name holds a quote or a backslash" ;; esac
port=${ORVIK_DEMO_PORT:-}
if [ -z "$port" ]; then
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
[[ $port =~ ^[0-9]+$ ]] || fail "port $port is not a number"

# The folder holds the registry with the database password.
umask 077
mkdir -p "$root/root" "$root/data" "$root/spool" "$root/rdbms" "$root/archive" "$root/out" "$root/forms"
cp "$here/invoice.xml" "$root/forms/invoice.xml"
cp "$here/invoice.prn" "$root/invoice.prn"

# The database, empty, with the document tables.
export MYSQL_PWD=$ORVIK_TEST_MYSQL_PWD
sql=(mariadb --no-defaults -h "$ORVIK_TEST_MYSQL_HOST" -P "$ORVIK_TEST_MYSQL_PORT" -u "$ORVIK_TEST_MYSQL_USER")
"${sql[@]}" -e "DROP DATABASE IF EXISTS \`$db\`; CREATE DATABASE \`$db\` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;" \
    || fail "cannot make the database $db"
"$bin/orvikschema" mysql | "${sql[@]}" "$db" || fail "cannot make the tables of $db"
unset MYSQL_PWD

# The ADO connection string of the database definition, as REGEDIT4 text
# (backslashes and quotes escaped).
pwd=$ORVIK_TEST_MYSQL_PWD
if [[ $pwd == *[\;\{\}\ =]* ]]; then
    pwd="{${pwd//\}/\}\}}}"
fi
inner="DRIVER={MySQL ODBC 5.3 Unicode Driver};SERVER=$ORVIK_TEST_MYSQL_HOST;PORT=$ORVIK_TEST_MYSQL_PORT;DATABASE=$db;UID=$ORVIK_TEST_MYSQL_USER;PWD=$pwd;OPTION=3;"
ado="Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"${inner//\"/\"\"}\""
ado=${ado//\\/\\\\}
ado=${ado//\"/\\\"}

reg=$(mktemp "$root/demo.reg.XXXXXX")
trap 'rm -f "$reg"' EXIT
# bash's own replacement: the values may hold any byte sed would read.
text=$(<"$here/orvik-demo.reg.in")
text=${text//@ROOT@/$root}
text=${text//@PORT_HEX@/$(printf '%08x' "$port")}
text=${text//@PRINTER@/$printer}
text=${text//@ADOCOSTR@/$ado}
printf '%s\r\n' "$text" | sed 's/\r*$/\r/' | iconv -f UTF-8 -t CP1253 >"$reg" || fail "the configuration is not code page 1253 text"
ORVIK_ROOT=$root/root "$bin/orvikreg" import "$reg" || fail "orvikreg could not import the configuration"

# The private scheduler of the test services: the backend and the queues.
if [ -n "${CUPS_SERVER:-}" ] && [ -n "${ORVIK_TEST_CUPS_SERVERBIN:-}" ] && [ -n "${ORVIK_TEST_CUPS_CAPTURE_DIR:-}" ]; then
    bash "$top/scripts/install-capture.sh" "$bin" "$ORVIK_TEST_CUPS_CAPTURE_DIR" "$ORVIK_TEST_CUPS_SERVERBIN" >/dev/null \
        || fail "cannot install the capture backend"
    # The printer's device is never reached: its driver writes the PDF.
    lpadmin -p "$printer" -E -v "socket://127.0.0.1:9" || fail "lpadmin could not add $printer"
    lpadmin -p "$queue" -E -v "orviktcpw://127.0.0.1:$port/INVOICES" || fail "lpadmin could not add $queue"
fi

# A value in single quotes, as the shell reads it back.
quoted() {
    local q=\'\\\'\'
    printf "'%s'" "${1//\'/$q}"
}
{
    printf "export ORVIK_ROOT='%s'\n" "$root/root"
    printf "export TESKLOGD='%s'\n" "$root/data"
    printf "export ORVIK_DEMO_ROOT='%s'\n" "$root"
    printf "export ORVIK_DEMO_PORT='%s'\n" "$port"
    printf "export ORVIK_DEMO_DB='%s'\n" "$db"
    printf "export ORVIK_DEMO_PRINTER='%s'\n" "$printer"
    printf "export ORVIK_DEMO_QUEUE='%s'\n" "$queue"
    printf "export ORVIK_DEMO_SAMPLE='%s'\n" "$root/invoice.prn"
    printf "export ORVIK_DEMO_SPOOL='%s'\n" "$root/spool"
    printf "export ORVIK_DEMO_OUT='%s'\n" "$root/out"
    printf "export ORVIK_DEMO_ARCHIVE='%s'\n" "$root/archive"
    for v in ORVIK_TEST_MYSQL_HOST ORVIK_TEST_MYSQL_PORT ORVIK_TEST_MYSQL_USER ORVIK_TEST_MYSQL_PWD CUPS_SERVER; do
        [ -z "${!v:-}" ] || printf 'export %s=%s\n' "$v" "$(quoted "${!v}")"
    done
} >"$root/demo.env"
