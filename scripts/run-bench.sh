#!/usr/bin/env bash
# Runs every benchmark program of the build: comparison programs print their own ratio lines.
set -euo pipefail
dir=${1:-build}
shopt -s nullglob
for b in "$dir"/bench/*; do
    [[ -x $b && -f $b ]] || continue
    echo "== $(basename "$b")"
    "$b"
done
