#!/usr/bin/env bash
# secure_echo end to end on 127.0.0.1: a listener on a free port, a client that pins its certificate
# and gets its echoes back (three, then a burst of 100000, each checked by its number), a listener that
# ends with 0 on SIGTERM, and the refusals: a malformed address, an IPv6 address, an unknown option, a
# count out of range, and a failed handshake that says why (wrong pin, a server of the plain transport,
# no answer at all).
set -euo pipefail
echo_bin=$1
fixtures=$2
out=$(mktemp)
err=$(mktemp)
lines=$(mktemp)
plain=
trap 'kill $listener 2>/dev/null || true; [[ -n $plain ]] && kill $plain 2>/dev/null; rm -f "$out" "$err" "$lines"' EXIT
"$echo_bin" listen --port 0 --cert "$fixtures/server_cert.pem" --key "$fixtures/server_key.pem" --seconds 120 >"$out" &
listener=$!
for _ in $(seq 100); do
    grep -q '^listening 127.0.0.1:' "$out" && break
    sleep 0.05
done
port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")
[[ -n $port ]] || { echo "no listening line"; exit 1; }
got=$("$echo_bin" connect --server "127.0.0.1:$port" --pin "$fixtures/server_cert.pem" --message "ping pong" --count 3)
[[ $got == $'ping pong\nping pong\nping pong' ]] || { echo "unexpected echoes: $got"; exit 1; }
"$echo_bin" connect --server "127.0.0.1:$port" --pin "$fixtures/server_cert.pem" --count 100000 >"$lines" 2>"$err" ||
    { echo "the burst failed:"; tail -5 "$err"; exit 1; }
[[ $(wc -l <"$lines") -eq 100000 ]] || { echo "the burst printed $(wc -l <"$lines") lines"; exit 1; }

# Fails with `code` and a standard error that contains `text`.
expect_failure() {
    local code=$1 text=$2
    shift 2
    local status=0
    "$echo_bin" "$@" >/dev/null 2>"$err" || status=$?
    [[ $status -eq $code ]] || { echo "exit $status, not $code, for: $*"; cat "$err"; exit 1; }
    grep -qF -- "$text" "$err" || { echo "no \"$text\" for: $*"; cat "$err"; exit 1; }
}
pin=(--pin "$fixtures/server_cert.pem")
expect_failure 2 "--server must be HOST:PORT" connect --server 127.0.0.1:notaport "${pin[@]}"
expect_failure 1 "is an IPv6 address" connect --server "[::1]:$port" "${pin[@]}"
expect_failure 1 "is an IPv6 address" connect --server "::1:$port" "${pin[@]}"
expect_failure 2 "unknown option --colour" connect --server "127.0.0.1:$port" "${pin[@]}" --colour red
expect_failure 2 "--count must be a number" connect --server "127.0.0.1:$port" "${pin[@]}" --count 1000001
expect_failure 1 "certificate other than the pinned one" connect --server "127.0.0.1:$port" \
    --pin "$fixtures/other_cert.pem"

# A peer of the plain transport: acknowledges every hello, ping and reliable datagram, nothing more.
python3 -u -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.settimeout(60)
while True:
    try:
        d, a = s.recvfrom(65536)
    except socket.timeout:
        break
    if len(d) >= 3 and d[0] in (1, 8, 12):
        s.sendto(bytes([10, d[1], d[2], 255]), a)
' >"$out" &
plain=$!
for _ in $(seq 100); do
    [[ -s $out ]] && break
    sleep 0.05
done
plain_port=$(head -1 "$out")
expect_failure 1 "speaks the plain transport, not the secure layer" connect --server "127.0.0.1:$plain_port" "${pin[@]}"
kill $plain
wait $plain 2>/dev/null || true
plain=
# Its port is free now: nobody answers there.
expect_failure 1 "no answer from 127.0.0.1:$plain_port" connect --server "127.0.0.1:$plain_port" "${pin[@]}"

kill -TERM $listener
wait $listener || { echo "listener did not exit 0 on SIGTERM"; exit 1; }
echo ok
