#!/usr/bin/env bash
# Starts the scripted test game server on 127.0.0.1 and the client against it, from the build tree
# (BUILD_DIR, default build) with the shipped data. Without a display the client runs headless. The
# client keeps its records in <build>/run-prefs, so a second run connects as the user the first run
# became. A server that cannot take its port stops the run with its one line, before the client starts.
# RUN_SERVER_ADDRESS (default 127.0.0.1) puts both on another loopback address, as the tests do.
# RUN_SCRIPT (default tests/support/scripts/match.json) is the match the server plays.
# The server plays a whole match from its script for whoever joins (the menu's Play, or --quick-play).
# RUN_VOICE=1 shares that lobby with later clients (started by hand against the same address), who
# join it as their own players and hear the others.
set -euo pipefail
build=${BUILD_DIR:-build}
address=${RUN_SERVER_ADDRESS:-127.0.0.1}
# The client always talks to the game server's port.
port=23456
mkdir -p "$build/run-prefs"
exec 3< <(exec "$build/test_game_server" --address "$address" --port "$port" \
    --script "${RUN_SCRIPT:-tests/support/scripts/match.json}" --data data \
    ${RUN_VOICE:+--voice} 2>&1)
server_pid=$!
forward_pid=
cleanup() {
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    if [[ -n $forward_pid ]]; then
        wait "$forward_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
# The server's first line says it listens, or why it cannot.
first=
read -r -t 30 -u 3 first || true
if [[ $first != "[test server] listening on "* ]]; then
    echo "${first:-[test server] did not start within 30 s}" >&2
    exit 1
fi
echo "$first"
cat <&3 &
forward_pid=$!
exec 3<&-
"$build/prison_client" --data data --prefs "$build/run-prefs" --server "$address" "$@"
