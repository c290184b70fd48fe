#!/usr/bin/env bash
# What the picture scripts share: a private Xvfb whose screen is a file, xdotool against it, and a
# wait on the run's log. Source it, then call start_xvfb DISPLAY_NUMBER; the run's log goes to "$fb/run.log".

# Starts Xvfb on :$1 at 1280x720 with its frame buffer in a fresh folder "$fb" (both gone at exit).
start_xvfb() {
    display=$1
    fb=$(mktemp -d)
    Xvfb ":$display" -screen 0 1280x720x24 -fbdir "$fb" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$fb"' EXIT
    sleep 1
}

# xdotool on the private display; a failed call does not stop the script (the picture shows it).
keys() { DISPLAY=":$display" xdotool "$@" 2>/dev/null || true; }

# Gives the game's window the keyboard.
focus_game() {
    local window
    window=$(DISPLAY=":$display" xdotool search --onlyvisible --class "" 2>/dev/null | head -n 1 || true)
    if [[ -n $window ]]; then
        keys windowfocus "$window"
    fi
}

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

# Keeps the screen as it is now under "$fb/$1.xwd".
keep_screen() { cp "$fb/Xvfb_screen0" "$fb/$1.xwd"; }

# Writes the kept screens named in the arguments as docs/<name>.png.
write_pictures() {
    local name
    for name in "$@"; do
        python3 scripts/xwd_to_png.py "$fb/$name.xwd" "docs/$name.png"
    done
}
