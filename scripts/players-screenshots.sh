#!/usr/bin/env bash
# Makes the players' pictures in docs/ under a private Xvfb: runs `make run` with --quick-play, keeps
# the screen in the lobby (the scripted players' avatars with their names), then walks and runs the
# local avatar with S, D and Shift once the role reveal is over and keeps the running match, and the
# first night with the restricted-area notice.
# Usage: scripts/players-screenshots.sh [DISPLAY_NUMBER]
set -euo pipefail
source "$(dirname "$0")/xvfb-lib.sh"
start_xvfb "${1:-96}"
DISPLAY=":$display" make run RUN_ARGS="--window 1280x720 --seconds 30 --quick-play" >"$fb/run.log" 2>&1 &
run_pid=$!
wait_for "sent PlayerJoined"
sleep 1.5
keep_screen players-lobby
# The reveal blocks movement for 6 s after the start; then the avatar walks south, runs and turns
# east, before the first night comes.
wait_for "sent GameStarted"
sleep 6.8
focus_game
keys keydown s
sleep 0.5
keys keydown shift_l
sleep 1
keys keyup shift_l
keys keyup s
keys keydown d
sleep 0.5
keep_screen players-match
keys keyup d
# The night: out of the cells, the restricted-area notice shows once the transition is over.
wait_for "sent TimeChanged" 2
sleep 3.6
keep_screen players-night
wait "$run_pid" || true
write_pictures players-lobby players-match players-night
grep -E "finished loading|GameStarted|\[test server\]" "$fb/run.log" | head -n 20 || true
echo "pictures in docs/: players-lobby players-match players-night"
