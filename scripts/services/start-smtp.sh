#!/usr/bin/env bash
# Starts the SMTP sink (aiosmtpd with smtp_sink.Sink) on a free loopback
# port; every message it receives is saved in ORVIK_TEST_SMTP_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
svc_require_dir

# Debian's interpreter: the python3 first on the PATH may lack the module.
py=/usr/bin/python3
"$py" -c 'import aiosmtpd' 2>/dev/null || svc_fail "python3-aiosmtpd is not installed"
dir=$ORVIK_SVC_DIR/smtp
mkdir -p "$dir/mail"
port=$(svc_free_ports 1)

PYTHONPATH=$here PYTHONDONTWRITEBYTECODE=1 \
    "$py" -m aiosmtpd -n -l "127.0.0.1:$port" -c smtp_sink.Sink "$dir/mail" \
    </dev/null >"$dir/sink.log" 2>&1 &
svc_record smtp $! || { tail -n 30 "$dir"/*.log >&2; svc_fail "the SMTP sink ended at once"; }
svc_wait smtp 30 svc_port_open "$port" || svc_fail "the SMTP sink did not answer"

svc_env ORVIK_TEST_SMTP_PORT "$port"
svc_env ORVIK_TEST_SMTP_DIR "$dir/mail"
echo "services: SMTP sink on 127.0.0.1:$port"
