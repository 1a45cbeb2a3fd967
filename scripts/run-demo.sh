#!/usr/bin/env bash
# Sets up and runs Corvane with local demo servers: installs what is missing,
# builds, starts MariaDB and Firebird on 127.0.0.1 with their data under
# .servers/demo, loads the sample databases afresh, registers the demo hosts
# beside the executable (passwords protected), and starts the program. A second
# run reuses the build and the servers and is quick; it reloads the sample data.
# Stop the demo servers with: scripts/test-servers.sh stop .servers/demo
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
# The demo entries go in as the registration dialog saves them, the password
# protected with the running user's key; each run writes them afresh (other
# entries stay). The password goes on standard input, never on a command line.
printf '%s\n' "$CORVANE_TEST_MYSQL_PASSWORD" | "$exe_dir/corvane" --register-host MySQL "デモ MariaDB" \
    "$CORVANE_TEST_MYSQL_HOST:$CORVANE_TEST_MYSQL_PORT" "$CORVANE_TEST_MYSQL_USER" \
    corvane_demo "$CORVANE_TEST_MYSQL_DATABASE"
printf '%s\n' "$CORVANE_TEST_FB_PASSWORD" | "$exe_dir/corvane" --register-host FireBird "デモ Firebird" \
    "$CORVANE_TEST_FB_HOST" "$CORVANE_TEST_FB_USER" \
    "$servers/firebird/corvane_demo.fdb" "$CORVANE_TEST_FB_DATABASE"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run-demo: no display; starting under a virtual X server (xvfb-run)" >&2
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$exe_dir/corvane"
fi
exec "$exe_dir/corvane"
