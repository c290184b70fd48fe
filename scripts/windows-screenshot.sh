#!/usr/bin/env bash
# Makes docs/match.png under a private Xvfb: `make run` with --quick-play and the windows script
# (the prisoner placed beside a crate), then, once the role reveal is over, says a line in the chat,
# opens the crate with E, takes an item by double-click and keeps the screen with the inventory, the
# loot window and the chat's line.
# Usage: scripts/windows-screenshot.sh [DISPLAY_NUMBER]
set -euo pipefail
source "$(dirname "$0")/xvfb-lib.sh"
start_xvfb "${1:-95}"
DISPLAY=":$display" RUN_SCRIPT=tests/support/scripts/windows.json RUN_SERVER_ADDRESS=127.0.95.1 \
    make run JOBS=4 RUN_ARGS="--window 1280x720 --seconds 40 --quick-play" >"$fb/run.log" 2>&1 &
run_pid=$!
wait_for "sent GameStarted"
sleep 7.5
focus_game
# A line in the chat first (without the letters of the movement, interaction, map and channel keys:
# the game hears the keyboard while one types), then the crate with E and its first item by
# double-click (the loot window sits above the centre), while the line still shows.
keys key Return
sleep 0.6
keys type --delay 80 "hi, going up!"
sleep 0.3
keys key Return
sleep 1
keys key e
sleep 1
keys mousemove 520 272 click --repeat 2 --delay 80 1
sleep 1
keys mousemove 600 420
sleep 0.5
keep_screen match
wait "$run_pid" || true
write_pictures match
grep -E "GameStarted|Interact|\[test server\]" "$fb/run.log" | head -n 20 || true
echo "picture in docs/: match"
