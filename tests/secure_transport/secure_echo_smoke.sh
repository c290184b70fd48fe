#!/usr/bin/env bash
# secure_echo end to end on 127.0.0.1: a listener on a free port, a client that pins its certificate
# and gets three echoes back, a listener that ends with 0 on SIGTERM, and a malformed address refused.
set -euo pipefail
echo_bin=$1
fixtures=$2
out=$(mktemp)
trap 'kill $listener 2>/dev/null || true; rm -f "$out"' EXIT
"$echo_bin" listen --port 0 --cert "$fixtures/server_cert.pem" --key "$fixtures/server_key.pem" --seconds 20 >"$out" &
listener=$!
for _ in $(seq 100); do
    grep -q '^listening 127.0.0.1:' "$out" && break
    sleep 0.05
done
port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")
[[ -n $port ]] || { echo "no listening line"; exit 1; }
got=$("$echo_bin" connect --server "127.0.0.1:$port" --pin "$fixtures/server_cert.pem" --message "ping pong" --count 3)
[[ $got == $'ping pong\nping pong\nping pong' ]] || { echo "unexpected echoes: $got"; exit 1; }
kill -TERM $listener
wait $listener || { echo "listener did not exit 0 on SIGTERM"; exit 1; }
if "$echo_bin" connect --server 127.0.0.1:notaport --pin "$fixtures/server_cert.pem" 2>/dev/null; then
    echo "a bad server address was accepted"
    exit 1
fi
echo ok
