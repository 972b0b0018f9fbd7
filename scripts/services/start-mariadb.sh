#!/usr/bin/env bash
# Starts a private MariaDB server on a free loopback port, with the database
# orvik_test and the user 'u'@'127.0.0.1' that the tests connect as. The
# password is ORVIK_TEST_MYSQL_PWD when set, else made up for this run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"
svc_require_dir

dir=$ORVIK_SVC_DIR/mariadb
mkdir -p "$dir/data" "$dir/tmp"
sock=$dir/mariadbd.sock
port=$(svc_free_ports 1)
db=orvik_test
user=u
pwd=${ORVIK_TEST_MYSQL_PWD:-}
[ -n "$pwd" ] || pwd=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)

if ! mariadb-install-db --no-defaults --datadir="$dir/data" \
        --auth-root-authentication-method=normal --skip-test-db \
        >"$dir/install.log" 2>&1; then
    tail -n 30 "$dir/install.log" >&2
    svc_fail "mariadb-install-db failed"
fi

# Debian's own configuration makes utf8mb4 the server's character set; with
# --no-defaults it has to be said here, or new tables would be latin1.
# The server's arguments, kept for mariadb-ctl.sh, which stops and starts
# the same server again (tests of a database that goes away).
args=(--no-defaults --datadir="$dir/data" --socket="$sock" --port="$port"
    --bind-address=127.0.0.1 --user=root
    --skip-name-resolve --character-set-server=utf8mb4
    --collation-server=utf8mb4_general_ci --tmpdir="$dir/tmp"
    --pid-file="$dir/mariadbd.pid" --log-error="$dir/server.log")
printf '%s\0' "${args[@]}" >"$dir/args"
mariadbd "${args[@]}" </dev/null >"$dir/console.log" 2>&1 &
svc_record mariadb $! || { tail -n 30 "$dir"/*.log >&2; svc_fail "mariadbd ended at once"; }
svc_wait mariadb 60 mariadb-admin --no-defaults --socket="$sock" -uroot ping \
    || svc_fail "mariadbd did not answer"

sql_pwd=${pwd//\\/\\\\}
sql_pwd=${sql_pwd//\'/\\\'}
mariadb --no-defaults --socket="$sock" -uroot <<SQL
CREATE DATABASE \`$db\` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$sql_pwd';
GRANT ALL PRIVILEGES ON \`$db\`.* TO '$user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`orvik\\_%\`.* TO '$user'@'127.0.0.1';
SQL

# The tests' own way in: TCP on loopback as the test user.
MYSQL_PWD=$pwd mariadb --no-defaults -h 127.0.0.1 -P "$port" -u "$user" "$db" \
    -e 'SELECT 1' >/dev/null || svc_fail "the test user cannot log in to MariaDB"

# An ODBC attribute value with ; { } or spaces must be braced, } doubled.
odbc_pwd=$pwd
if [[ $pwd == *[\;\{\}\ =]* ]]; then
    odbc_pwd="{${pwd//\}/\}\}}}"
fi

svc_env ORVIK_TEST_MYSQL_HOST 127.0.0.1
svc_env ORVIK_TEST_MYSQL_PORT "$port"
svc_env ORVIK_TEST_MYSQL_DB "$db"
svc_env ORVIK_TEST_MYSQL_USER "$user"
svc_env ORVIK_TEST_MYSQL_PWD "$pwd"
svc_env ORVIK_TEST_ODBC "Driver={MariaDB Unicode};Server=127.0.0.1;Port=$port;Database=$db;Uid=$user;Pwd=$odbc_pwd;"
echo "services: MariaDB on 127.0.0.1:$port"
