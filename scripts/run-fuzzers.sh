#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a short time.
set -euo pipefail
dir=${1:-build-fuzz}
seconds=${2:-20}
jobs=${3:-$(nproc)}
if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ not found, fuzzers skipped"
    exit 0
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGAME_WERROR=ON -DGAME_BUILD_BENCH=OFF -DGAME_BUILD_FUZZ=ON -DGAME_ONLY_TESTS=none \
    -DGAME_SANITIZE=address,undefined >/dev/null
cmake --build "$dir" -j "$jobs" --target fuzzers
shopt -s nullglob
ran=0
for fuzzer in "$dir"/tests/*_fuzz; do
    name=$(basename "$fuzzer")
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [[ -d tests/fuzz/seeds/$name ]] && seeds=("tests/fuzz/seeds/$name")
    # A target may name its own per-input time-out (seconds) in tests/fuzz/<name>.timeout, so that an
    # input that is merely slow is reported as a failure; otherwise libFuzzer's default holds.
    limit=()
    [[ -f tests/fuzz/$name.timeout ]] && limit=(-timeout="$(cat "tests/fuzz/$name.timeout")")
    echo "fuzz: $name for ${seconds}s"
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "${limit[@]}" "$corpus" "${seeds[@]}" 2>"$dir/$name.log" \
        || { tail -50 "$dir/$name.log"; echo "fuzz: $name failed"; exit 1; }
    grep -E '^stat::number_of_executed_units' "$dir/$name.log" || true
    ran=$((ran + 1))
done
echo "fuzz: $ran fuzzers ran clean"
