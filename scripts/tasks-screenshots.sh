#!/usr/bin/env bash
# Makes the guard's pictures in docs/ under a private Xvfb: `make run` with --quick-play and the
# guard script (a guard's match on Map1). Once the role reveal is over it keeps the guards' corner
# with its world objects and the heads-up counters, then the day's task panel with the pins over the
# task objects; the server then places the guard in front of the wires task, E opens its game, two
# of its four wires are dragged onto their colours and the half-done game is kept. The run's log
# (printed at the end) holds the test server's answers: the task paid, each camera added, ...
# Usage: scripts/tasks-screenshots.sh [DISPLAY_NUMBER]
set -euo pipefail
source "$(dirname "$0")/xvfb-lib.sh"
start_xvfb "${1:-94}"
DISPLAY=":$display" RUN_SCRIPT=tests/support/scripts/guard.json RUN_SERVER_ADDRESS=127.0.94.1 \
    make run JOBS=4 RUN_ARGS="--window 1280x720 --seconds 40 --quick-play" >"$fb/run.log" 2>&1 &
run_pid=$!
wait_for "sent GameStarted"
sleep 7.5
focus_game
keep_screen world-objects
sleep 1
keep_screen tasks-panel
wait_for "sent ForcePosition" 2
sleep 1
keys key e
sleep 1.5
keep_screen wires-untouched
keep_screen tasks-wires
wait "$run_pid" || true
write_pictures world-objects tasks-panel tasks-wires wires-untouched
grep -E "\[test server\]" "$fb/run.log" | head -n 40 || true
echo "pictures in docs/: world-objects tasks-panel tasks-wires"
