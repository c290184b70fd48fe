#!/usr/bin/env bash
# Runs every benchmark program of the build. Each prints only its ratio lines on standard output; the
# program names and every run's details go to standard error.
set -euo pipefail
dir=${1:-build}
shopt -s nullglob
for b in "$dir"/bench/*; do
    [[ -x $b && -f $b ]] || continue
    echo "== $(basename "$b")" >&2
    "$b"
done
