#!/usr/bin/env bash
# Makes the players' pictures in docs/ under a private Xvfb: runs `make run` with --quick-play, keeps
# the screen in the lobby (the scripted players' avatars with their names), then walks and runs the
# local avatar with W, D and Shift once the role reveal is over and keeps the running match.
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
sleep 5
cp "$fb/Xvfb_screen0" "$fb/players-lobby.xwd"
# The reveal ends about 13 s after the start; then the avatar walks out of its cell and runs.
sleep 10
window=$(DISPLAY=":$display" xdotool search --onlyvisible --class "" 2>/dev/null | head -n 1 || true)
if [[ -n $window ]]; then
    keys windowfocus "$window"
fi
keys keydown s
sleep 1
keys keydown shift_l
sleep 1.5
keys keyup shift_l
keys keyup s
keys keydown d
sleep 1
cp "$fb/Xvfb_screen0" "$fb/players-match.xwd"
keys keyup d
wait "$run_pid" || true
for name in players-lobby players-match; do
    python3 scripts/xwd_to_png.py "$fb/$name.xwd" "docs/$name.png"
done
grep -E "finished loading|GameStarted|\[test server\]" "$fb/run.log" | head -n 20 || true
echo "pictures in docs/: players-lobby players-match"
