#!/usr/bin/env bash
# `make run`'s script when its test server cannot take the game server's port: one line saying the
# port is taken, a failing status, and no client started. Usage: run_client_port_taken.sh SOURCE BUILD
set -uo pipefail
source_dir=$1
build_dir=$2
# A loopback address of this run's own, so that a `make run` on 127.0.0.1 is never in the way.
address="127.92.$(( ($$ >> 8) % 256 )).$(( $$ % 254 + 1 ))"
work=$(mktemp -d)
holder_pid=
finish() {
    if [[ -n $holder_pid ]]; then
        kill "$holder_pid" 2>/dev/null
        wait "$holder_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap finish EXIT
"$build_dir/test_game_server" --address "$address" --port 23456 --seconds 60 >"$work/holder.log" 2>&1 &
holder_pid=$!
for _ in $(seq 600); do
    grep -q "listening on" "$work/holder.log" && break
    kill -0 "$holder_pid" 2>/dev/null || { echo "the holding server did not start:"; cat "$work/holder.log"; exit 1; }
    sleep 0.1
done
grep -q "listening on" "$work/holder.log" || { echo "the holding server never listened"; exit 1; }

cd "$source_dir"
mkdir -p "$work/build"
ln -s "$build_dir/test_game_server" "$work/build/test_game_server"
ln -s "$build_dir/prison_client" "$work/build/prison_client"
RUN_SERVER_ADDRESS=$address BUILD_DIR="$work/build" timeout 60 bash scripts/run-client.sh --headless --seconds 1 \
    >"$work/out.log" 2>&1
status=$?
fail=0
if [[ $status -eq 0 ]]; then echo "run-client.sh exited 0 with its port taken"; fail=1; fi
if [[ $(wc -l <"$work/out.log") -ne 1 ]]; then echo "expected one line"; fail=1; fi
if ! grep -q "port 23456 on $address is taken" "$work/out.log"; then echo "the line does not say the port is taken"; fail=1; fi
if grep -q "Client starting" "$work/out.log"; then echo "the client started"; fail=1; fi
if [[ -e $work/build/run-prefs/preferences.sqlite3 ]]; then echo "the client opened its store"; fail=1; fi
[[ $fail -eq 0 ]] || { echo "--- output:"; cat "$work/out.log"; }
exit $fail
