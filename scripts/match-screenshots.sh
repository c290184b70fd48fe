#!/usr/bin/env bash
# Makes the match pictures in docs/ under a private Xvfb: runs `make run` with --quick-play
# (the scripted match without a press on Play) and keeps the screen at the lobby, the role reveal, the first night and the results.
# Usage: scripts/match-screenshots.sh [DISPLAY_NUMBER]
set -euo pipefail
source "$(dirname "$0")/xvfb-lib.sh"
start_xvfb "${1:-97}"
DISPLAY=":$display" make run RUN_ARGS="--window 1280x720 --seconds 50 --quick-play" >"$fb/run.log" 2>&1 &
run_pid=$!
# Seconds after the start at which each phase is on screen with the script's waits.
shots=("4 match-lobby" "10 match-reveal" "22 match-night" "42 match-results")
elapsed=0
names=()
for shot in "${shots[@]}"; do
    read -r at name <<<"$shot"
    sleep $((at - elapsed))
    elapsed=$at
    keep_screen "$name"
    names+=("$name")
done
wait "$run_pid" || true
write_pictures "${names[@]}"
echo "pictures in docs/: ${shots[*]}"
