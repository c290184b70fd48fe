#!/usr/bin/env bash
# Two windows of `make run` in one scripted lobby, hearing each other, under a private Xvfb: the test
# server plays the match script with its shared voice lobby (--voice), client A joins first and gets
# the script's game, client B joins that lobby as its own player. SDL's disk audio driver stands in for
# the sound devices: B's microphone file holds a 440 Hz tone, A's a silence. The server relays B's
# voice to A, whose window then shows the speaking mark over B's avatar. Keeps the screen with both
# windows side by side in docs/voice-two-windows.png and says how much of B's tone A played.
# Usage: scripts/voice-two-windows.sh [DISPLAY_NUMBER]   (from the source folder, after make build)
set -euo pipefail
display=${1:-96}
build=${BUILD_DIR:-build}
address=127.0.$display.1
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb ":$display" -screen 0 2560x720x24 -fbdir "$work" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1

# Each client its own store, speaking by voice activation, with every sound but voice at 0.
python3 - "$work" <<'EOF'
import json, math, sqlite3, struct, sys
work = sys.argv[1]
settings = json.load(open('data/DefaultPCSettingsData.json'))
settings['VoiceChatSpeakingMode'] = 1
settings['ShowGuidePopups'] = False
settings['Volumes'] = {'Master': 100, 'Effects': 0, 'Music': 0, 'UI': 0, 'VoiceChat': 100, 'Ambience': 0}
for name in ('a', 'b'):
    import os
    os.makedirs(f'{work}/{name}-prefs')
    db = sqlite3.connect(f'{work}/{name}-prefs/preferences.sqlite3')
    db.execute('CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL,'
               ' value NOT NULL) WITHOUT ROWID')
    db.execute('INSERT INTO preferences VALUES (?, 0, ?)', ('SettingsDataV0.9', json.dumps(settings)))
    db.commit()
    db.close()
rate, seconds = 48000, 60
with open(f'{work}/tone.raw', 'wb') as out:
    out.write(b''.join(struct.pack('<f', 0.3 * math.sin(2 * math.pi * 440 * i / rate))
                       for i in range(rate * seconds)))
with open(f'{work}/silence.raw', 'wb') as out:
    out.write(bytes(4 * rate * seconds))
EOF

"$build/test_game_server" --address "$address" --port 23456 --form-port 0 --voice \
    --script tests/support/scripts/match.json --data data >"$work/server.log" 2>&1 &
pids+=($!)
# Waits (at most a minute) until `file` holds `pattern`.
wait_for() {
    local file=$1 pattern=$2
    for _ in $(seq 600); do
        if grep -q -- "$pattern" "$file" 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    echo "did not see in $(basename "$file"): $pattern" >&2
    return 1
}
client() {
    local name=$1 microphone=$2
    DISPLAY=":$display" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.out" \
        SDL_DISKAUDIOFILEIN="$work/$microphone" \
        "$build/prison_client" --data data --prefs "$work/$name-prefs" --server "$address" \
        --window 1280x720 --seconds 40 --quick-play >"$work/$name.log" 2>&1 &
    pids+=($!)
    eval "${name}_pid=$!"
}
wait_for "$work/server.log" "listening on"
client a silence.raw
wait_for "$work/server.log" "sent JoinedGame"
client b tone.raw
wait_for "$work/server.log" "a guest of the shared lobby"
# Both windows open centred; side by side (A left, B right) they show A hearing B.
place() {
    local pid=$1 x=$2 window=
    for _ in $(seq 100); do
        window=$(DISPLAY=":$display" xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
        [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] && DISPLAY=":$display" xdotool windowmove "$window" "$x" 0
}
place "$a_pid" 0 || echo "A's window not found" >&2
place "$b_pid" 1280 || echo "B's window not found" >&2
# Past the scripted guard's one-second tone after each join: only B speaks now.
sleep 8
cp "$work/Xvfb_screen0" "$work/voice.xwd"
python3 scripts/xwd_to_png.py "$work/voice.xwd" docs/voice-two-windows.png
grep -h -i "voice" "$work/a.log" "$work/b.log" | sort | uniq -c | head -n 10 || true
grep "shared lobby\|JoinedGame" "$work/server.log" || true
# How much of A's output is B's tone: 100 ms windows of the stereo float output whose energy is
# mostly at 440 Hz.
python3 - "$work/a.out" <<'EOF'
import array, math, sys
samples = array.array('f', open(sys.argv[1], 'rb').read())
mono = [0.5 * (samples[i] + samples[i + 1]) for i in range(0, len(samples) - 1, 2)]
n = 4800
k = 2 * math.cos(2 * math.pi * 440 / 48000)
tone = 0
for start in range(0, len(mono) - n, n):
    s1 = s2 = energy = 0.0
    for x in mono[start:start + n]:
        s1, s2 = x + k * s1 - s2, s1
        energy += x * x
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    tone += energy > 1e-4 * n and power / (energy * n / 2) > 0.8
print(f"A played {tone / 10:.1f} s of 440 Hz out of {len(mono) / 48000:.1f} s of output")
EOF
echo "picture in docs/: voice-two-windows"
