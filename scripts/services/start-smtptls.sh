#!/usr/bin/env bash
# Starts the secured mail sink (smtp_tls_sink.py) on a free loopback port:
# STARTTLS required, with a certificate for 127.0.0.1 and localhost issued
# by a test authority made here, and a login required. Every message it
# receives is saved in ORVIK_TEST_SMTPTLS_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
svc_require_dir

py=/usr/bin/python3
"$py" -c 'import aiosmtpd' 2>/dev/null || svc_fail "python3-aiosmtpd is not installed"
dir=$ORVIK_SVC_DIR/smtptls
mkdir -p "$dir/mail"

# A test authority and the sink's certificate, valid for two days.
svc_test_authority "$dir" sink

port=$(svc_free_ports 1)
user=orvik
password=$("$py" -c 'import secrets; print(secrets.token_urlsafe(12))')

PYTHONPATH=$here PYTHONDONTWRITEBYTECODE=1 \
    "$py" "$here/smtp_tls_sink.py" "$port" "$dir/mail" "$dir/sink.pem" "$dir/sink.key" "$user" "$password" \
    </dev/null >"$dir/sink.log" 2>&1 &
svc_record smtptls $! || { tail -n 30 "$dir"/*.log >&2; svc_fail "the secured mail sink ended at once"; }
svc_wait smtptls 30 svc_port_open "$port" || svc_fail "the secured mail sink did not answer"

svc_env ORVIK_TEST_SMTPTLS_PORT "$port"
svc_env ORVIK_TEST_SMTPTLS_DIR "$dir/mail"
svc_env ORVIK_TEST_SMTPTLS_CA "$dir/ca.pem"
svc_env ORVIK_TEST_SMTPTLS_USER "$user"
svc_env ORVIK_TEST_SMTPTLS_PWD "$password"
echo "services: secured mail sink on 127.0.0.1:$port"
