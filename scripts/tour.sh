#!/usr/bin/env bash
# Sets up, builds and runs the built-in tour (over fresh data and cloud folders of its own,
# unless --data or --cloud is given).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target retablo
./build/default/retablo run "$@"
