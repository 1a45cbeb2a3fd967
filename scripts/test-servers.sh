#!/usr/bin/env bash
# Starts and stops the MariaDB and Firebird servers that the database tests,
# CI and the demo run use.
#
#   scripts/test-servers.sh start   [DIR]   start (or reuse) the servers, print export lines
#   scripts/test-servers.sh stop    [DIR]   stop what start and cluster started
#   scripts/test-servers.sh fresh   [DIR]   stop, delete DIR, start
#   scripts/test-servers.sh sample  [DIR]   load the demo databases into the running servers
#   scripts/test-servers.sh cluster [DIR]   start (or reuse) a three-node MariaDB Galera
#                                           cluster, print its export lines
#   scripts/test-servers.sh node-stop  N [DIR]   stop node N (1-3) of the cluster
#   scripts/test-servers.sh node-start N [DIR]   start it again; it rejoins the cluster
#
# start runs two MariaDB servers: the plain one without TLS, and one that
# refuses clients that do not encrypt (require_secure_transport), with a
# certificate of a test authority made here (DIR/tls: ca.pem, and other-ca.pem
# of an authority that signed nothing of the servers').
#
# DIR defaults to <repo>/.servers/test. Only `export` lines go to stdout, so
#   eval "$(scripts/test-servers.sh start)"
# sets the CORVANE_TEST_* variables; progress and errors go to stderr. The same
# lines are kept in DIR/servers.env.
#
# Runs as root without systemd. MariaDB is private to DIR (own data folder,
# socket and a non-default port). Firebird is the machine's one server on
# 127.0.0.1:3050: one that is already running is used as it is and left
# running by stop; otherwise this script starts it and stop ends it again.
#
# Environment: CORVANE_SERVERS_MYSQL_PORT (default: the first free port from
# 33306 on, kept for DIR while its server runs), CORVANE_SERVERS_TLS_MYSQL_PORT
# (the same from 33336 on), CORVANE_SERVERS_GALERA_BASE_PORT (the cluster's
# twelve ports lie above it: node N takes BASE+N for clients, BASE+10+N for
# the cluster's own traffic, BASE+20+N and BASE+30+N for state transfers;
# default: the first free block from 34400 on, in steps of 100) and
# CORVANE_SERVERS_WAIT (seconds to wait for a server, default 60).
set -euo pipefail

REPO_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly REPO_DIR
readonly SAMPLE_DIR=$REPO_DIR/scripts/sample-data

readonly HOST=127.0.0.1
readonly MYSQL_DEFAULT_PORT=33306
readonly MYSQL_TLS_DEFAULT_PORT=33336
readonly GALERA_DEFAULT_BASE_PORT=34400
readonly GALERA_PROVIDER=/usr/lib/galera/libgalera_smm.so
readonly GALERA_USER=mysql
readonly WAIT_SECONDS=${CORVANE_SERVERS_WAIT:-60}

# Fixed test credentials: both servers listen on the loopback address only.
readonly MYSQL_USER=corvane
readonly MYSQL_PASSWORD=corvane-test
readonly MYSQL_ADMIN_USER=root
readonly MYSQL_ADMIN_PASSWORD=corvane-admin
readonly MYSQL_TEST_DB=corvane_test
readonly MYSQL_DEMO_DB=corvane_demo

readonly FB_PORT=3050
readonly FB_SERVER=/usr/sbin/firebird
readonly FB_PASSWORD_FILE=/etc/firebird/3.0/SYSDBA.password
readonly FB_USER=CORVANE
readonly FB_PASSWORD=corvane-test
readonly FB_ADMIN_USER=SYSDBA

log() { printf 'test-servers: %s\n' "$*" >&2; }
die() {
    log "error: $*"
    exit 1
}

usage() {
    # The header comment above.
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "${BASH_SOURCE[0]}" >&2
    exit 2
}

# ---------------------------------------------------------------- helpers

# A single-quoted SQL string literal.
sql_literal() { printf "'%s'" "${1//\'/\'\'}"; }

pid_alive() { [[ -n ${1:-} ]] && kill -0 "$1" 2>/dev/null; }

# True when the pid file names a live process of that program (a stale file
# may name a pid that has been reused since).
server_alive() {
    local pid
    pid=$(read_pid "$1")
    pid_alive "$pid" && [[ $(cat "/proc/$pid/comm" 2>/dev/null) == "$2" ]]
}

read_pid() { if [[ -f $1 ]]; then tr -dc '0-9' <"$1"; fi; }

port_open() { (exec 3<>"/dev/tcp/$HOST/$1") 2>/dev/null; }

# The pid of the process listening on a TCP port of the loopback address.
listener_pid() {
    ss -ltnpH "sport = :$1" 2>/dev/null | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -n 1
}

# Polls CHECK (a command) until it succeeds; fails when PID dies or time runs out.
wait_for() {
    local what=$1 pid=$2 logfile=$3
    shift 3
    local deadline=$((SECONDS + WAIT_SECONDS))
    until "$@"; do
        if [[ -n $pid ]] && ! pid_alive "$pid"; then
            [[ -f $logfile ]] && tail -n 20 "$logfile" >&2
            die "$what exited during start-up (log: $logfile)"
        fi
        if ((SECONDS >= deadline)); then
            [[ -f $logfile ]] && tail -n 20 "$logfile" >&2
            die "$what did not accept connections within ${WAIT_SECONDS}s (log: $logfile)"
        fi
        sleep 0.25
    done
}

# Ends a process that this script started and waits until it is gone.
stop_process() {
    local what=$1 pidfile=$2 name=$3
    local pid
    pid=$(read_pid "$pidfile")
    if server_alive "$pidfile" "$name"; then
        log "stopping $what (pid $pid)"
        kill "$pid"
        local deadline=$((SECONDS + WAIT_SECONDS))
        while pid_alive "$pid"; do
            if ((SECONDS >= deadline)); then
                log "$what did not stop in ${WAIT_SECONDS}s; killing it"
                kill -9 "$pid" 2>/dev/null || true
            fi
            sleep 0.25
        done
    fi
    rm -f "$pidfile"
}

# ---------------------------------------------------------------- MariaDB

# Selects one MariaDB instance of DIR for the functions below: its folder
# under DIR, the first port it tries, the variable that may fix its port, and
# the options of its own. Every instance keeps its port in DIR/NAME/port
# while it runs.
mysql_use() {
    MYSQL_NAME=$1
    MYSQL_BASE_PORT=$2
    MYSQL_PORT_VAR=$3
    shift 3
    MYSQL_OPTIONS=("$@")
    MYSQL_DIR=$DIR/$MYSQL_NAME
    MYSQL_DATA=$MYSQL_DIR/data
    MYSQL_SOCKET=$MYSQL_DIR/mariadbd.sock
    MYSQL_PIDFILE=$MYSQL_DIR/mariadbd.pid
    MYSQL_LOG=$MYSQL_DIR/mariadbd.log
    MYSQL_PORTFILE=$MYSQL_DIR/port
    MYSQL_PORT=$MYSQL_BASE_PORT
    if [[ -f $MYSQL_PORTFILE ]] && mysql_running; then
        MYSQL_PORT=$(tr -dc '0-9' <"$MYSQL_PORTFILE")
    fi
}

# The plain server: no TLS, so a client that cannot encrypt is tested too.
mysql_use_plain() { mysql_use mariadb "$MYSQL_DEFAULT_PORT" CORVANE_SERVERS_MYSQL_PORT; }

# The server that takes encrypted connections only.
mysql_use_tls() {
    mysql_use mariadb-tls "$MYSQL_TLS_DEFAULT_PORT" CORVANE_SERVERS_TLS_MYSQL_PORT \
        --ssl-ca="$TLS_DIR/ca.pem" --ssl-cert="$TLS_DIR/server.pem" --ssl-key="$TLS_DIR/server.key" \
        --require-secure-transport=ON
}

# The port asked for, or else the first free one from the instance's first
# port on, so several DIRs (a developer's and CI's) can run side by side.
mysql_choose_port() {
    local fixed=${!MYSQL_PORT_VAR:-}
    if [[ -n $fixed ]]; then
        MYSQL_PORT=$fixed
        port_open "$MYSQL_PORT" && die "port $MYSQL_PORT ($MYSQL_PORT_VAR) is taken by another program"
        return 0
    fi
    local port
    for ((port = MYSQL_BASE_PORT; port < MYSQL_BASE_PORT + 20; port++)); do
        if ! port_open "$port"; then
            MYSQL_PORT=$port
            return 0
        fi
    done
    die "ports $MYSQL_BASE_PORT to $((port - 1)) are all taken; set $MYSQL_PORT_VAR"
}

mysql_running() { server_alive "$MYSQL_PIDFILE" mariadbd; }

# The administrator over the socket (root authenticates as the system's root).
mysql_admin() {
    mariadb --no-defaults --socket="$MYSQL_SOCKET" --user=root \
        --default-character-set=utf8mb4 --batch --skip-column-names
}

mysql_ping() { mariadb-admin --no-defaults --socket="$MYSQL_SOCKET" --user=root ping >/dev/null 2>&1; }

mysql_install() {
    [[ -d $MYSQL_DATA/mysql ]] && return
    log "creating the MariaDB data folder $MYSQL_DATA"
    mkdir -p "$MYSQL_DATA"
    mariadb-install-db --no-defaults --datadir="$MYSQL_DATA" --user=root \
        --auth-root-authentication-method=socket --skip-test-db >"$MYSQL_DIR/install.log" 2>&1 ||
        die "mariadb-install-db failed (log: $MYSQL_DIR/install.log)"
}

mysql_start() {
    mkdir -p "$MYSQL_DIR"
    if mysql_running; then
        log "MariaDB $MYSQL_NAME already running (pid $(read_pid "$MYSQL_PIDFILE"), port $MYSQL_PORT)"
    else
        # The socket path must fit into sun_path.
        ((${#MYSQL_SOCKET} < 108)) || die "path too long for a socket: $MYSQL_SOCKET (use a shorter DIR)"
        mysql_choose_port
        mysql_install
        rm -f "$MYSQL_PIDFILE" "$MYSQL_SOCKET"
        log "starting MariaDB $MYSQL_NAME on $HOST:$MYSQL_PORT"
        setsid mariadbd --no-defaults --datadir="$MYSQL_DATA" --user=root \
            --bind-address="$HOST" --port="$MYSQL_PORT" --socket="$MYSQL_SOCKET" \
            --pid-file="$MYSQL_PIDFILE" --log-error="$MYSQL_LOG" --skip-name-resolve \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
            "${MYSQL_OPTIONS[@]}" </dev/null >/dev/null 2>&1 &
        local pid=$!
        echo "$MYSQL_PORT" >"$MYSQL_PORTFILE"
        wait_for "MariaDB $MYSQL_NAME" "$pid" "$MYSQL_LOG" mysql_ping
    fi
    mysql_setup
}

# Users, passwords and the test database; safe to repeat.
mysql_setup() {
    local admin_pw user_pw
    admin_pw=$(sql_literal "$MYSQL_ADMIN_PASSWORD")
    user_pw=$(sql_literal "$MYSQL_PASSWORD")
    mysql_admin <<SQL || die "setting up MariaDB users failed"
ALTER USER 'root'@'localhost' IDENTIFIED VIA unix_socket OR mysql_native_password USING PASSWORD($admin_pw);
CREATE USER IF NOT EXISTS 'root'@'$HOST' IDENTIFIED BY $admin_pw;
ALTER USER 'root'@'$HOST' IDENTIFIED BY $admin_pw;
GRANT ALL PRIVILEGES ON *.* TO 'root'@'$HOST' WITH GRANT OPTION;
CREATE USER IF NOT EXISTS '$MYSQL_USER'@'$HOST' IDENTIFIED BY $user_pw;
ALTER USER '$MYSQL_USER'@'$HOST' IDENTIFIED BY $user_pw;
CREATE USER IF NOT EXISTS '$MYSQL_USER'@'localhost' IDENTIFIED BY $user_pw;
ALTER USER '$MYSQL_USER'@'localhost' IDENTIFIED BY $user_pw;
CREATE DATABASE IF NOT EXISTS \`$MYSQL_TEST_DB\` CHARACTER SET utf8mb4;
SQL
    mysql_grant "$MYSQL_TEST_DB"
}

mysql_grant() {
    mysql_admin <<SQL || die "granting $1 to $MYSQL_USER failed"
GRANT ALL PRIVILEGES ON \`$1\`.* TO '$MYSQL_USER'@'$HOST';
GRANT ALL PRIVILEGES ON \`$1\`.* TO '$MYSQL_USER'@'localhost';
SQL
}

mysql_stop() { stop_process "MariaDB $MYSQL_NAME" "$MYSQL_PIDFILE" mariadbd; }

mysql_sample() {
    if ! mysql_running || ! mysql_ping; then
        die "MariaDB is not running; run '$0 start' first"
    fi
    log "loading $MYSQL_DEMO_DB into MariaDB"
    mysql_admin <"$SAMPLE_DIR/mysql.sql" || die "loading $SAMPLE_DIR/mysql.sql failed"
    mysql_grant "$MYSQL_DEMO_DB"
}

# ---------------------------------------------------------------- TLS

# A test certificate authority and a server certificate it signed for the
# loopback address, and a second authority that signed nothing of ours (a
# client that trusts only it must refuse the servers). Made once per DIR.
tls_make() {
    [[ -f $TLS_DIR/server.pem && -f $TLS_DIR/other-ca.pem ]] && return
    log "making the test certificate authority in $TLS_DIR"
    mkdir -p "$TLS_DIR"
    (
        cd "$TLS_DIR"
        umask 077
        openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -keyout ca.key -out ca.pem \
            -subj "/CN=Corvane test CA" &&
            openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -keyout other-ca.key -out other-ca.pem \
                -subj "/CN=Corvane other CA" &&
            openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=$HOST" &&
            printf 'subjectAltName=IP:%s,DNS:localhost\n' "$HOST" >server.ext &&
            openssl x509 -req -days 3650 -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
                -extfile server.ext -out server.pem &&
            chmod 0644 ca.pem other-ca.pem server.pem
    ) >"$DIR/tls.log" 2>&1 || die "making the test certificates failed (log: $DIR/tls.log)"
}

# ---------------------------------------------------------------- Galera

# Three MariaDB nodes of one Galera cluster on the loopback address, each with
# its own folder DIR/galera/nodeN, options file and ports (see the header).
# Node 1 starts the cluster; the others join it and copy its state (rsync).
# The nodes run as the package's "mysql" user: rsync's daemon, which receives
# a joiner's state, would switch from root to "nobody" and could not write.

galera_port_base() {
    local file=$GALERA_DIR/base-port
    if [[ -f $file ]] && galera_any_running; then
        tr -dc '0-9' <"$file"
    elif [[ -n ${CORVANE_SERVERS_GALERA_BASE_PORT:-} ]]; then
        printf '%s' "$CORVANE_SERVERS_GALERA_BASE_PORT"
    else
        local base n offset free
        for ((base = GALERA_DEFAULT_BASE_PORT; base < GALERA_DEFAULT_BASE_PORT + 1000; base += 100)); do
            free=1
            for n in 1 2 3; do
                for offset in 0 10 20 30; do
                    if port_open $((base + offset + n)); then free=0; fi
                done
            done
            if ((free)); then
                printf '%s' "$base"
                return 0
            fi
        done
        die "no free block of ports from $GALERA_DEFAULT_BASE_PORT on; set CORVANE_SERVERS_GALERA_BASE_PORT"
    fi
}

galera_node_dir() { printf '%s' "$GALERA_DIR/node$1"; }

# DIR/galera, or a folder of DIR's own under /var/tmp when the nodes' user
# cannot reach DIR (a folder inside root's home, say).
galera_dir() {
    GALERA_DIR=$DIR/galera
    local probe=$DIR
    while [[ ! -d $probe ]]; do probe=$(dirname "$probe"); done
    if ! runuser -u "$GALERA_USER" -- test -x "$probe"; then
        GALERA_DIR=/var/tmp/corvane-galera-$(printf '%s' "$DIR" | md5sum | cut -c1-12)
    fi
}
galera_pidfile() { printf '%s' "$(galera_node_dir "$1")/mariadbd.pid"; }
galera_socket() { printf '%s' "$(galera_node_dir "$1")/mariadbd.sock"; }
galera_running() { server_alive "$(galera_pidfile "$1")" mariadbd; }
galera_any_running() { galera_running 1 || galera_running 2 || galera_running 3; }

# Ready once the node is a synced member of the primary component.
galera_synced() {
    local state
    state=$(mariadb --no-defaults --socket="$(galera_socket "$1")" --user=root --batch --skip-column-names \
        -e "show status like 'wsrep_local_state_comment'" 2>/dev/null) || return 1
    [[ $state == *Synced* ]]
}

galera_write_config() {
    local n=$1 base=$2 node_dir
    node_dir=$(galera_node_dir "$n")
    cat >"$node_dir/my.cnf" <<CNF
[mariadbd]
datadir=$node_dir/data
socket=$node_dir/mariadbd.sock
pid-file=$node_dir/mariadbd.pid
log-error=$node_dir/mariadbd.log
port=$((base + n))
bind-address=$HOST
user=$GALERA_USER
skip-name-resolve
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
innodb_buffer_pool_size=64M
innodb_log_file_size=16M
binlog_format=ROW
default_storage_engine=InnoDB
innodb_autoinc_lock_mode=2
wsrep_on=ON
wsrep_provider=$GALERA_PROVIDER
wsrep_cluster_name=corvane_test
wsrep_cluster_address=gcomm://$HOST:$((base + 11)),$HOST:$((base + 12)),$HOST:$((base + 13))
wsrep_node_name=node$n
wsrep_node_address=$HOST:$((base + 10 + n))
wsrep_provider_options="base_host=$HOST;base_port=$((base + 10 + n));gmcast.listen_addr=tcp://$HOST:$((base + 10 + n));ist.recv_addr=$HOST:$((base + 20 + n))"
wsrep_sst_method=rsync
wsrep_sst_receive_address=$HOST:$((base + 30 + n))
CNF
}

# Starts node N; `new` starts a new cluster with it instead of joining one.
galera_start_node() {
    local n=$1 how=${2:-join} node_dir pid log
    node_dir=$(galera_node_dir "$n")
    log=$node_dir/mariadbd.log
    if galera_running "$n"; then
        log "Galera node $n already running (pid $(read_pid "$(galera_pidfile "$n")"))"
        return 0
    fi
    ((${#node_dir} < 90)) || die "path too long for a socket: $node_dir (use a shorter DIR)"
    if [[ ! -d $node_dir/data/mysql ]]; then
        mkdir -p "$node_dir/data"
        chown -R "$GALERA_USER:" "$node_dir"
        mariadb-install-db --defaults-file="$node_dir/my.cnf" --user="$GALERA_USER" \
            --auth-root-authentication-method=socket --skip-test-db >"$node_dir/install.log" 2>&1 ||
            die "mariadb-install-db failed for Galera node $n (log: $node_dir/install.log)"
    fi
    local extra=()
    [[ $how == new ]] && extra=(--wsrep-new-cluster)
    rm -f "$(galera_pidfile "$n")" "$(galera_socket "$n")"
    log "starting Galera node $n on $HOST:$(($(galera_port_base) + n))"
    setsid mariadbd --defaults-file="$node_dir/my.cnf" "${extra[@]}" </dev/null >/dev/null 2>&1 &
    pid=$!
    wait_for "Galera node $n" "$pid" "$log" galera_synced "$n"
}

galera_stop_node() { stop_process "Galera node $1" "$(galera_pidfile "$1")" mariadbd; }

galera_prepare() {
    [[ -f $GALERA_PROVIDER ]] || die "$GALERA_PROVIDER not found (install galera-4 and rsync)"
    local base n
    mkdir -p "$DIR" "$GALERA_DIR"
    base=$(galera_port_base)
    echo "$base" >"$GALERA_DIR/base-port"
    for n in 1 2 3; do
        mkdir -p "$(galera_node_dir "$n")"
        galera_write_config "$n" "$base"
    done
}

cmd_cluster() {
    local n
    galera_prepare
    if galera_any_running; then
        for n in 1 2 3; do galera_start_node "$n"; done
    else
        # A cluster that does not come up whole is not left half-started.
        trap cmd_cluster_stop EXIT
        # The node that starts the cluster again must be allowed to by its
        # state file (the last one to stop is; all stopped cleanly here).
        sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' \
            "$(galera_node_dir 1)/data/grastate.dat" 2>/dev/null || true
        galera_start_node 1 new
        galera_start_node 2
        galera_start_node 3
        trap - EXIT
    fi
    # Users and grants replicate to every node.
    MYSQL_SOCKET=$(galera_socket 1)
    mysql_setup
    (
        umask 077
        galera_export_lines "$(galera_port_base)" >"$DIR/galera.env"
    )
    log "cluster ready; variables in $DIR/galera.env"
    cat "$DIR/galera.env"
}

cmd_node() {
    local action=$1 n=$2
    [[ $n == [123] ]] || usage
    galera_any_running || die "the cluster is not running; run '$0 cluster' first"
    galera_prepare
    case $action in
    node-stop) galera_stop_node "$n" ;;
    node-start) galera_start_node "$n" ;;
    esac
}

cmd_cluster_stop() {
    local n
    for n in 3 2 1; do galera_stop_node "$n"; done
}

galera_export_lines() {
    local base=$1 name value
    while read -r name value; do
        printf 'export %s=%q\n' "$name" "$value"
    done <<EOF
CORVANE_TEST_GALERA_HOST $HOST
CORVANE_TEST_GALERA_PORT1 $((base + 1))
CORVANE_TEST_GALERA_PORT2 $((base + 2))
CORVANE_TEST_GALERA_PORT3 $((base + 3))
CORVANE_TEST_GALERA_USER $MYSQL_USER
CORVANE_TEST_GALERA_PASSWORD $MYSQL_PASSWORD
CORVANE_TEST_GALERA_DATABASE $MYSQL_TEST_DB
CORVANE_TEST_GALERA_ADMIN_USER $MYSQL_ADMIN_USER
CORVANE_TEST_GALERA_ADMIN_PASSWORD $MYSQL_ADMIN_PASSWORD
CORVANE_TEST_GALERA_CONTROL $REPO_DIR/scripts/test-servers.sh
CORVANE_TEST_GALERA_DIR $DIR
EOF
}

# ---------------------------------------------------------------- Firebird

fb_paths() {
    FB_DIR=$DIR/firebird
    FB_PIDFILE=$FB_DIR/firebird.pid
    FB_LOG=/var/log/firebird/firebird3.0.log
    FB_TEST_DB=$FB_DIR/corvane_test.fdb
    FB_DEMO_DB=$FB_DIR/corvane_demo.fdb
}

fb_admin_password() {
    [[ -r $FB_PASSWORD_FILE ]] || die "cannot read the SYSDBA password from $FB_PASSWORD_FILE"
    # The package writes it as shell assignments (ISC_USER, ISC_PASSWORD).
    (
        # shellcheck disable=SC1090
        . "$FB_PASSWORD_FILE"
        printf '%s' "${ISC_PASSWORD:-}"
    )
}

# isql-fb reading statements from stdin; stops at the first error.
fb_isql() { isql-fb -q -bail -charset UTF8 >&2; }

fb_port_open() { port_open "$FB_PORT"; }

fb_start() {
    local pid
    if server_alive "$FB_PIDFILE" firebird; then
        log "Firebird already running (pid $(read_pid "$FB_PIDFILE"))"
    elif fb_port_open; then
        pid=$(listener_pid "$FB_PORT")
        log "using the Firebird server that is already running (pid ${pid:-unknown}); stop leaves it running"
        rm -f "$FB_PIDFILE"
    else
        [[ -x $FB_SERVER ]] || die "$FB_SERVER not found (install firebird3.0-server)"
        log "starting Firebird on $HOST:$FB_PORT"
        setsid "$FB_SERVER" </dev/null >>"$FB_DIR/firebird.out" 2>&1 &
        pid=$!
        echo "$pid" >"$FB_PIDFILE"
        wait_for Firebird "$pid" "$FB_LOG" fb_port_open
        listener_pid "$FB_PORT" >"$FB_PIDFILE"
    fi
    fb_grant_folder "$(listener_pid "$FB_PORT")"
    fb_setup
}

# The server opens the database files itself, so it needs the folder whatever
# user it runs as (the package's own server runs as "firebird").
fb_grant_folder() {
    local pid=$1 owner
    owner=$(ps -o user= -p "${pid:-0}" 2>/dev/null | tr -d ' ' || true)
    [[ -z $owner || $owner == root ]] && return
    chown -R "$owner:" "$FB_DIR"
    chmod 0770 "$FB_DIR"
    runuser -u "$owner" -- test -w "$FB_DIR" -a -x "$FB_DIR" ||
        die "the Firebird server runs as '$owner', which cannot reach $FB_DIR; make its parent folders searchable (chmod o+x) or use another DIR"
}

# The test user (machine-wide in Firebird's security database) may create
# databases, so it owns the ones made here. User commands need an attachment;
# a throw-away database serves for that.
fb_setup() {
    local bootstrap=$FB_DIR/bootstrap.fdb
    rm -f "$bootstrap"
    fb_isql <<SQL || die "creating the Firebird user $FB_USER failed (is $FB_PASSWORD_FILE current?)"
create database $(sql_literal "$HOST:$bootstrap") user '$FB_ADMIN_USER' password $(sql_literal "$FB_ADMIN_PASSWORD");
create or alter user $FB_USER password $(sql_literal "$FB_PASSWORD");
grant create database to user $FB_USER;
commit;
drop database;
SQL
    [[ -f $FB_TEST_DB ]] || fb_create_database "$FB_TEST_DB"
}

fb_create_database() {
    log "creating the Firebird database $1"
    fb_isql <<SQL || die "creating $1 failed"
create database $(sql_literal "$HOST:$1") user '$FB_USER' password $(sql_literal "$FB_PASSWORD") default character set UTF8;
SQL
}

fb_stop() { stop_process Firebird "$FB_PIDFILE" firebird; }

fb_sample() {
    fb_port_open || die "Firebird is not running; run '$0 start' first"
    log "loading $FB_DEMO_DB into Firebird"
    if [[ -f $FB_DEMO_DB ]]; then
        fb_isql <<SQL || die "dropping the old $FB_DEMO_DB failed (is it still open somewhere?)"
connect $(sql_literal "$HOST:$FB_DEMO_DB") user '$FB_USER' password $(sql_literal "$FB_PASSWORD");
drop database;
SQL
    fi
    fb_create_database "$FB_DEMO_DB"
    {
        printf 'connect %s user %s password %s;\n' "$(sql_literal "$HOST:$FB_DEMO_DB")" \
            "'$FB_USER'" "$(sql_literal "$FB_PASSWORD")"
        cat "$SAMPLE_DIR/firebird.sql"
    } | fb_isql || die "loading $SAMPLE_DIR/firebird.sql failed"
}

# ---------------------------------------------------------------- commands

export_lines() {
    local name value
    while read -r name value; do
        printf 'export %s=%q\n' "$name" "$value"
    done <<EOF
CORVANE_TEST_MYSQL_HOST $HOST
CORVANE_TEST_MYSQL_PORT $PLAIN_PORT
CORVANE_TEST_MYSQL_USER $MYSQL_USER
CORVANE_TEST_MYSQL_PASSWORD $MYSQL_PASSWORD
CORVANE_TEST_MYSQL_DATABASE $MYSQL_TEST_DB
CORVANE_TEST_MYSQL_ADMIN_USER $MYSQL_ADMIN_USER
CORVANE_TEST_MYSQL_ADMIN_PASSWORD $MYSQL_ADMIN_PASSWORD
CORVANE_TEST_TLS_MYSQL_PORT $TLS_PORT
CORVANE_TEST_TLS_CA $TLS_DIR/ca.pem
CORVANE_TEST_TLS_OTHER_CA $TLS_DIR/other-ca.pem
CORVANE_TEST_FB_HOST $HOST
CORVANE_TEST_FB_PORT $FB_PORT
CORVANE_TEST_FB_USER $FB_USER
CORVANE_TEST_FB_PASSWORD $FB_PASSWORD
CORVANE_TEST_FB_DATABASE $FB_TEST_DB
CORVANE_TEST_FB_ADMIN_USER $FB_ADMIN_USER
CORVANE_TEST_FB_ADMIN_PASSWORD $FB_ADMIN_PASSWORD
EOF
}

cmd_start() {
    FB_ADMIN_PASSWORD=$(fb_admin_password)
    mkdir -p "$DIR" "$FB_DIR"
    mysql_use_plain
    mysql_start
    PLAIN_PORT=$MYSQL_PORT
    tls_make
    mysql_use_tls
    mysql_start
    TLS_PORT=$MYSQL_PORT
    fb_start
    (
        umask 077
        export_lines >"$DIR/servers.env"
    )
    log "servers ready; variables in $DIR/servers.env"
    cat "$DIR/servers.env"
}

cmd_stop() {
    cmd_cluster_stop
    mysql_use_tls
    mysql_stop
    mysql_use_plain
    mysql_stop
    fb_stop
    log "stopped"
}

# Refuses to delete a folder that holds anything but what start and cluster
# put there.
cmd_fresh() {
    cmd_stop
    if [[ -d $DIR ]]; then
        local entry
        for entry in "$DIR"/* "$DIR"/.[!.]*; do
            [[ -e $entry ]] || continue
            case ${entry##*/} in
            mariadb | mariadb-tls | tls | tls.log | galera | galera.env | firebird | servers.env) ;;
            *) die "$DIR holds $entry, which is not from this script; not deleting it" ;;
            esac
        done
        log "deleting $DIR"
        rm -rf "$DIR"
    fi
    if [[ $GALERA_DIR != "$DIR"/* && -d $GALERA_DIR ]]; then
        rm -rf "$GALERA_DIR"
    fi
    cmd_start
}

cmd_sample() {
    mysql_use_plain
    mysql_sample
    fb_sample
    log "sample data loaded: MariaDB database $MYSQL_DEMO_DB, Firebird file $FB_DEMO_DB"
}

main() {
    (($# >= 1 && $# <= 3)) || usage
    [[ $EUID -eq 0 ]] || die "must run as root (the servers run as root without systemd)"
    local command=$1 node=
    shift
    case $command in
    node-stop | node-start)
        (($# >= 1)) || usage
        node=$1
        shift
        ;;
    esac
    (($# <= 1)) || usage
    DIR=${1:-$REPO_DIR/.servers/test}
    DIR=$(realpath -m "$DIR")
    TLS_DIR=$DIR/tls
    galera_dir
    fb_paths
    case $command in
    start) cmd_start ;;
    stop) cmd_stop ;;
    fresh) cmd_fresh ;;
    sample) cmd_sample ;;
    cluster) cmd_cluster ;;
    node-stop | node-start) cmd_node "$command" "$node" ;;
    *) usage ;;
    esac
}

main "$@"
