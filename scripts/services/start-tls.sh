#!/usr/bin/env bash
# Makes the certificates of the HTTPS servers that tests stand up in their
# own process: a test authority and a server certificate for 127.0.0.1 and
# localhost issued by it, both valid for two days, in ORVIK_SVC_DIR/tls.
# A client trusts them through the authority's file (SSL_CERT_FILE).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
svc_require_dir
dir=$ORVIK_SVC_DIR/tls
mkdir -p "$dir"
svc_test_authority "$dir" server
svc_env ORVIK_TEST_TLS_CA "$dir/ca.pem"
svc_env ORVIK_TEST_TLS_CERT "$dir/server.pem"
svc_env ORVIK_TEST_TLS_KEY "$dir/server.key"
echo "services: test server certificate in $dir"
