# shellcheck shell=bash
# Shared by the start and stop scripts of the test services; sourced, not run.
#
# Every service lives in its own sub-folder of ORVIK_SVC_DIR. A started
# daemon is recorded in ORVIK_SVC_DIR/pids/<name>.pid as "PID STARTTIME" (the
# start time from /proc/PID/stat), so the stop script never signals a process
# that merely reuses the number. Connection facts are appended to
# ORVIK_SVC_DIR/env as "export NAME=value" lines.

# The folder holds a password and the services' data: nobody else's business.
umask 077

svc_fail() {
    echo "services: $*" >&2
    exit 1
}

svc_require_dir() {
    [ -n "${ORVIK_SVC_DIR:-}" ] || svc_fail "ORVIK_SVC_DIR is not set"
    mkdir -p "$ORVIK_SVC_DIR/pids"
    touch "$ORVIK_SVC_DIR/env"
}

# svc_env NAME VALUE: records one connection fact for the tests.
svc_env() {
    local q=\'\\\'\'
    printf "export %s='%s'\\n" "$1" "${2//\'/$q}" >>"$ORVIK_SVC_DIR/env"
}

# svc_free_ports N: prints N distinct loopback TCP ports that were free a
# moment ago (the kernel picks them; all are held until all are chosen).
svc_free_ports() {
    /usr/bin/python3 - "$1" <<'PY'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
PY
}

# svc_starttime PID: field 22 of /proc/PID/stat, empty when there is no
# such process or it is a zombie.
svc_starttime() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    # The command name (field 2) may hold spaces; cut after its ")".
    local -a fields
    read -r -a fields <<<"${stat##*) }"
    [ "${fields[0]}" = "Z" ] && return 0
    echo "${fields[19]}"
}

# svc_record NAME PID: remembers a daemon for the stop script.
svc_record() {
    local st
    st=$(svc_starttime "$2")
    [ -n "$st" ] || return 1
    echo "$2 $st" >"$ORVIK_SVC_DIR/pids/$1.pid"
}

# svc_alive NAME: true while the recorded daemon runs.
svc_alive() {
    local f="$ORVIK_SVC_DIR/pids/$1.pid" pid st
    [ -f "$f" ] || return 1
    read -r pid st <"$f"
    [ -n "$pid" ] && [ "$(svc_starttime "$pid")" = "$st" ]
}

# svc_stop NAME: SIGTERM, up to 20 seconds to end, then SIGKILL.
svc_stop() {
    local f="$ORVIK_SVC_DIR/pids/$1.pid" pid st i
    [ -f "$f" ] || return 0
    read -r pid st <"$f"
    if svc_alive "$1"; then
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < 200; i++)); do
            svc_alive "$1" || break
            sleep 0.1
        done
        if svc_alive "$1"; then
            echo "services: $1 (pid $pid) did not end; killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$f"
}

# svc_wait NAME SECONDS COMMAND...: runs COMMAND until it succeeds; fails
# when the daemon ends or the time is up, showing the end of its log.
svc_wait() {
    local name=$1 secs=$2 i
    shift 2
    for ((i = 0; i < secs * 10; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        svc_alive "$name" || break
        sleep 0.1
    done
    echo "services: $name did not come up; end of its logs:" >&2
    tail -n 30 "$ORVIK_SVC_DIR/$name"/*.log >&2 2>/dev/null || true
    return 1
}

# svc_port_open PORT: true when something accepts on 127.0.0.1:PORT.
svc_port_open() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# svc_test_authority DIR NAME: makes DIR/ca.pem, a test authority valid for
# two days (its key DIR/ca.key), and DIR/NAME.pem with its key DIR/NAME.key,
# a server certificate for 127.0.0.1 and localhost issued by it. What
# openssl says goes to DIR/openssl.log.
svc_test_authority() {
    local dir=$1 name=$2
    command -v openssl >/dev/null || svc_fail "openssl is not installed"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvik test authority" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$dir/ca.key" -out "$dir/ca.pem" >"$dir/openssl.log" 2>&1 || svc_fail "cannot make the test authority"
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$dir/$name.key" -out "$dir/$name.csr" \
        >>"$dir/openssl.log" 2>&1 || svc_fail "cannot make the key of $name"
    printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=CA:FALSE" \
        "keyUsage=digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" >"$dir/$name.ext"
    openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
        -extfile "$dir/$name.ext" -out "$dir/$name.pem" >>"$dir/openssl.log" 2>&1 || svc_fail "cannot sign the key of $name"
}
