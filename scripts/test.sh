#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. With "asan", under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
./scripts/setup.sh
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DRETABLO_WERROR=ON)
cmake --preset "$preset" "${extra[@]}" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
