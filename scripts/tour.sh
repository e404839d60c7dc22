#!/usr/bin/env bash
# Sets up, builds and runs the built-in tour. The tour scans and saves a map of its own, so
# unless a data folder is given (--data DIR) it runs over a fresh one that it removes after,
# leaving the user's maps as they were.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target retablo
args=("$@")
if [[ " $* " != *" --data "* && " $* " != *" --data="* ]]; then
  data=$(mktemp -d)
  trap 'rm -rf "$data"' EXIT
  args+=(--data "$data")
fi
./build/default/retablo run "${args[@]}"
