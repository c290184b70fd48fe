#!/usr/bin/env bash
# Makes the match pictures in docs/ under a private Xvfb: runs `make run` with --quick-play
# (the scripted match without a press on Play) and keeps the screen at the lobby, the role reveal, the first night and the results.
# Usage: scripts/match-screenshots.sh [DISPLAY_NUMBER]
set -euo pipefail
display=${1:-97}
fb=$(mktemp -d)
Xvfb ":$display" -screen 0 1280x720x24 -fbdir "$fb" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$fb"' EXIT
sleep 1
DISPLAY=":$display" make run RUN_ARGS="--window 1280x720 --seconds 50 --quick-play" >"$fb/run.log" 2>&1 &
run_pid=$!
# Seconds after the start at which each phase is on screen with the script's waits.
shots=("4 match-lobby" "10 match-reveal" "22 match-night" "42 match-results")
elapsed=0
for shot in "${shots[@]}"; do
    read -r at name <<<"$shot"
    sleep $((at - elapsed))
    elapsed=$at
    cp "$fb/Xvfb_screen0" "$fb/$name.xwd"
done
wait "$run_pid" || true
for shot in "${shots[@]}"; do
    read -r _ name <<<"$shot"
    python3 scripts/xwd_to_png.py "$fb/$name.xwd" "docs/$name.png"
done
echo "pictures in docs/: ${shots[*]}"
