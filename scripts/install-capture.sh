#!/usr/bin/env bash
# Installs the print capture backend into a CUPS scheduler:
#
#   sudo scripts/install-capture.sh [BINDIR [FOLDER [SERVERBIN]]]
#
# copies the backend orviktcpw from a build's program folder BINDIR
# (default: build/bin of this tree) into FOLDER (default
# /usr/local/lib/orvik/capture), and links SERVERBIN/backend/orviktcpw (the
# scheduler's programs, default: what cups-config --serverbin tells, else
# /usr/lib/cups) to it. A queue then captures its jobs for a listener:
#
#   lpadmin -p invoices -E -v orviktcpw://127.0.0.1:20004/INVOICES
#
# The scheduler runs the backend as its user lp, and only from files and
# folders that root owns and nobody else may change: run it as root for the
# system's scheduler. The backend is copied under a temporary name and
# renamed into place, so a job that starts meanwhile runs one build or the
# other, whole. The test services install into their private scheduler the same
# way (scripts/services/start-cups.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build/bin}
folder=${2:-/usr/local/lib/orvik/capture}
serverbin=${3:-$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)}

fail() {
    echo "install-capture: $*" >&2
    exit 1
}

[ -f "$bin/orviktcpw" ] || fail "$bin/orviktcpw is missing (build first: cmake -S . -B build -G Ninja && ninja -C build)"
[ -d "$serverbin/backend" ] || fail "$serverbin/backend is not a folder: is CUPS installed?"

mkdir -p "$folder"
chmod 0755 "$folder"
tmp=$(mktemp "$folder/.orviktcpw.XXXXXX")
cp "$bin/orviktcpw" "$tmp"
chmod 0755 "$tmp"
mv -f "$tmp" "$folder/orviktcpw"

link=$serverbin/backend/orviktcpw
if [ "$(readlink "$link" 2>/dev/null)" != "$folder/orviktcpw" ]; then
    tmp=$(mktemp -u "$serverbin/backend/.orviktcpw.XXXXXX")
    ln -s "$folder/orviktcpw" "$tmp"
    mv -fT "$tmp" "$link"
fi
echo "install-capture: $link runs $folder/orviktcpw"
