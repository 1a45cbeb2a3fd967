#!/usr/bin/env bash
# Sets up and runs Corvane with local demo servers: installs what is missing,
# builds, starts MariaDB and Firebird on 127.0.0.1 with their data under
# .servers/demo, loads the sample databases, writes demo host entries beside the
# executable when none exist yet, and starts the program. A second run reuses
# everything and is quick.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

mapfile -t packages < <(grep -v '^#' scripts/debian-packages.txt)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "run-demo: installing ${missing[*]}" >&2
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

build="$root/build/demo"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target corvane

# Demo servers: their own data folder and MariaDB port, apart from the tests'.
servers="$root/.servers/demo"
eval "$("${sudo_cmd[@]}" env CORVANE_SERVERS_MYSQL_PORT=33307 scripts/test-servers.sh start "$servers")"
"${sudo_cmd[@]}" scripts/test-servers.sh sample "$servers" >/dev/null

exe_dir="$build/src/app"
# The password is written as typed here; the program stores it protected the
# next time the entry is saved.
if [ ! -e "$exe_dir/corvane_MySQL.ini" ]; then
    printf '%s\r\n' "[デモ MariaDB]" "section=MySQL" \
        "hostName=$CORVANE_TEST_MYSQL_HOST:$CORVANE_TEST_MYSQL_PORT" \
        "userName=$CORVANE_TEST_MYSQL_USER" "passWord=$CORVANE_TEST_MYSQL_PASSWORD" \
        "database1=corvane_demo" "database2=$CORVANE_TEST_MYSQL_DATABASE" \
        "database3=" "database4=" "database5=" "database6=" "database7=" "database8=" "database9=" "database10=" \
        >"$exe_dir/corvane_MySQL.ini"
fi
if [ ! -e "$exe_dir/corvane_FireBird.ini" ]; then
    printf '%s\r\n' "[デモ Firebird]" "section=FireBird" \
        "hostName=$CORVANE_TEST_FB_HOST" \
        "userName=$CORVANE_TEST_FB_USER" "passWord=$CORVANE_TEST_FB_PASSWORD" \
        "database1=$servers/firebird/corvane_demo.fdb" "database2=$CORVANE_TEST_FB_DATABASE" \
        "database3=" "database4=" "database5=" "database6=" "database7=" "database8=" "database9=" "database10=" \
        >"$exe_dir/corvane_FireBird.ini"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run-demo: no display; starting under a virtual X server (xvfb-run)" >&2
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$exe_dir/corvane"
fi
exec "$exe_dir/corvane"
