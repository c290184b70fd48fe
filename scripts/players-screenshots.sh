#!/usr/bin/env bash
# Makes the players' pictures in docs/ under a private Xvfb: runs `make run` with --quick-play, keeps
# the screen in the lobby (the scripted players' avatars with their names), then walks and runs the
# local avatar with S, D and Shift once the role reveal is over and keeps the running match, and the
# first night with the restricted-area notice.
# Usage: scripts/players-screenshots.sh [DISPLAY_NUMBER]
set -euo pipefail
display=${1:-96}
fb=$(mktemp -d)
Xvfb ":$display" -screen 0 1280x720x24 -fbdir "$fb" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$fb"' EXIT
sleep 1
DISPLAY=":$display" make run RUN_ARGS="--window 1280x720 --seconds 30 --quick-play" >"$fb/run.log" 2>&1 &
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
wait_for "sent PlayerJoined"
sleep 1.5
cp "$fb/Xvfb_screen0" "$fb/players-lobby.xwd"
# The reveal blocks movement for 6 s after the start; then the avatar walks south, runs and turns
# east, before the first night comes.
wait_for "sent GameStarted"
sleep 6.8
window=$(DISPLAY=":$display" xdotool search --onlyvisible --class "" 2>/dev/null | head -n 1 || true)
if [[ -n $window ]]; then
    keys windowfocus "$window"
fi
keys keydown s
sleep 0.5
keys keydown shift_l
sleep 1
keys keyup shift_l
keys keyup s
keys keydown d
sleep 0.5
cp "$fb/Xvfb_screen0" "$fb/players-match.xwd"
keys keyup d
# The night: out of the cells, the restricted-area notice shows once the transition is over.
wait_for "sent TimeChanged" 2
sleep 3.6
cp "$fb/Xvfb_screen0" "$fb/players-night.xwd"
wait "$run_pid" || true
for name in players-lobby players-match players-night; do
    python3 scripts/xwd_to_png.py "$fb/$name.xwd" "docs/$name.png"
done
grep -E "finished loading|GameStarted|\[test server\]" "$fb/run.log" | head -n 20 || true
echo "pictures in docs/: players-lobby players-match players-night"
