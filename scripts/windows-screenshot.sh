#!/usr/bin/env bash
# Makes docs/match.png under a private Xvfb: `make run` with --quick-play and the windows script
# (the prisoner placed beside a crate), then, once the role reveal is over, says a line in the chat,
# opens the crate with E, takes an item by double-click and keeps the screen with the inventory, the
# loot window and the chat's line.
# Usage: scripts/windows-screenshot.sh [DISPLAY_NUMBER]
set -euo pipefail
display=${1:-95}
fb=$(mktemp -d)
Xvfb ":$display" -screen 0 1280x720x24 -fbdir "$fb" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$fb"' EXIT
sleep 1
DISPLAY=":$display" RUN_SCRIPT=tests/support/scripts/windows.json RUN_SERVER_ADDRESS=127.0.95.1 \
    make run JOBS=4 RUN_ARGS="--window 1280x720 --seconds 40 --quick-play" >"$fb/run.log" 2>&1 &
run_pid=$!
keys() { DISPLAY=":$display" xdotool "$@" 2>/dev/null || true; }
# Waits (at most a minute) until the run's log holds `pattern` at least `count` times.
wait_for() {
    local pattern=$1 count=${2:-1}
    for _ in $(seq 600); do
        if (($(grep -c -- "$pattern" "$fb/run.log" 2>/dev/null || true) >= count)); then
            return 0
        fi
        sleep 0.1
    done
    echo "did not see: $pattern" >&2
}
wait_for "sent GameStarted"
sleep 7.5
window=$(DISPLAY=":$display" xdotool search --onlyvisible --class "" 2>/dev/null | head -n 1 || true)
if [[ -n $window ]]; then
    keys windowfocus "$window"
fi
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
cp "$fb/Xvfb_screen0" "$fb/match.xwd"
wait "$run_pid" || true
python3 scripts/xwd_to_png.py "$fb/match.xwd" docs/match.png
grep -E "GameStarted|Interact|\[test server\]" "$fb/run.log" | head -n 20 || true
echo "picture in docs/: match"
