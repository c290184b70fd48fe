#!/usr/bin/env bash
# Starts the scripted test game server on 127.0.0.1 and the client against it, from the build tree
# with the shipped data. Without a display the client runs headless. The client keeps its records
# in build/run-prefs, so a second run connects as the user the first run became.
set -euo pipefail
args=("$@")
# The client always talks to the game server's port.
port=23456
mkdir -p build/run-prefs
# The server plays a whole match from its script; the client asks for it by quick play until the
# main menu's Play button exists.
./build/test_game_server --address 127.0.0.1 --port "$port" --script tests/support/scripts/match.json --data data &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
sleep 0.2
./build/prison_client --data data --prefs build/run-prefs --server 127.0.0.1 --quick-play "${args[@]}"
