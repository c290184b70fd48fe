#!/usr/bin/env bash
# Starts the client from the build tree with the shipped data. Without a display it runs headless.
set -euo pipefail
args=("$@")
exec ./build/prison_client --data data "${args[@]}"
