#!/usr/bin/env bash
# Makes the guard's pictures in docs/ under a private Xvfb: `make run` with --quick-play and the
# guard script (a guard's match on Map1). Once the role reveal is over it keeps the day's task panel
# with the pins over the task objects; the server then places the
# guard in front of the cell block, whose doors, crates and metal detector are kept beside the
# heads-up counters, and E shuts a cell door; then in front of the wires task: E opens its game, two
# of its four wires are dragged onto their colours and the half-done game is kept. The other two
# finish it and the camera item is put down. The run's log, printed at the end, holds the test
# server's answers: the door's state, the task paid, each camera added.
# Usage: scripts/tasks-screenshots.sh [DISPLAY_NUMBER]
set -euo pipefail
source "$(dirname "$0")/xvfb-lib.sh"
start_xvfb "${1:-94}"
DISPLAY=":$display" RUN_SCRIPT=tests/support/scripts/guard.json RUN_SERVER_ADDRESS=127.0.94.1 \
    make run JOBS=4 RUN_ARGS="--window 1280x720 --seconds 40 --quick-play" >"$fb/run.log" 2>&1 &
run_pid=$!
# The wires game's bases (left) and targets (right) on the 1280x720 screen, top to bottom.
wire_bases="420,212 420,304 420,416 420,528"
wire_targets="860,212 860,304 860,416 860,528"
wait_for "sent GameStarted"
sleep 7.5
focus_game
keep_screen tasks-panel
wait_for "sent ForcePosition" 2
sleep 1.5
keep_screen world-objects
keys key e
wait_for "sent ForcePosition" 3
sleep 1
keys key e
sleep 1.5
keep_screen wires-untouched
# The colours are shuffled for each game: the kept screen says which target each base wants. The
# slanted wires go first, so that the half-done game shows how a wire across the board looks.
mapfile -t moves < <(python3 scripts/wires_moves.py "$fb/wires-untouched.xwd" 4 "$wire_bases" "$wire_targets" |
    awk '{ print ($2 == $4 ? 1 : 0), $0 }' | sort -s -n -k1,1 | cut -d' ' -f2-)
drag() {
    read -r fx fy tx ty <<<"$1"
    keys mousemove "$fx" "$fy" mousedown 1
    sleep 0.2
    keys mousemove $(((fx + tx) / 2)) $(((fy + ty) / 2))
    sleep 0.2
    keys mousemove "$tx" "$ty"
    sleep 0.2
    keys mouseup 1
    sleep 0.4
}
drag "${moves[0]}"
drag "${moves[1]}"
keys mousemove 640 690
sleep 0.5
keep_screen tasks-wires
# The other two wires finish the game (the server pays the task), then the camera item of the first
# slot goes down with a left click on the world (the server adds the cameras).
drag "${moves[2]}"
drag "${moves[3]}"
sleep 1.5
keys key 1
sleep 0.5
keys mousemove 640 300 click 1
sleep 2
wait "$run_pid" || true
write_pictures world-objects tasks-panel tasks-wires
grep -E "\[test server\]" "$fb/run.log" | head -n 40 || true
echo "pictures in docs/: world-objects tasks-panel tasks-wires"
