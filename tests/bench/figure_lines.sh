#!/usr/bin/env bash
# The quick benchmark programs print nothing but figure lines on standard output, and the transport
# comparison refuses a window that would make its sides incomparable. Usage: figure_lines.sh BENCH_DIR
set -uo pipefail
dir=$1
line='^[^:]+: ours [0-9]+(\.[0-9]+)? [^ ,]+, [a-z]+ [0-9]+(\.[0-9]+)? [^ ,]+, ratio [0-9]+(\.[0-9]+)?$'
fail=0
while read -r program args; do
    [[ -x $dir/$program ]] || { echo "$program: not built"; fail=1; continue; }
    # shellcheck disable=SC2086
    out=$("$dir/$program" $args 2>/dev/null)
    status=$?
    if [[ $status -ne 0 || -z $out ]]; then
        echo "$program: status $status, $(wc -l <<<"$out") lines"
        fail=1
    fi
    while IFS= read -r text; do
        [[ -z $text || $text =~ $line ]] || { echo "$program: not a figure line: $text"; fail=1; }
    done <<<"$out"
done <<'PROGRAMS'
message_bench --rounds 3
engine_frame_bench --rounds 3
physics_bench
ui_canvas_bench
voice_bench --rounds 3
PROGRAMS
for window in 0 1199 65537; do
    if "$dir/transport_compare" --ours-window "$window" >/dev/null 2>&1; then
        echo "transport_compare accepted --ours-window $window"
        fail=1
    fi
done
exit $fail
