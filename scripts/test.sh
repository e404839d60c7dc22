#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. With "asan", under the address and
# undefined-behaviour sanitizers; with "tsan", the tests that use threads (label `threads`)
# under the thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
./scripts/setup.sh
extra=()
# CI builds from nothing, once: warnings are errors, the headers most sources share are
# precompiled, each library's sources are compiled a batch to a unit, and the builds carry
# line tables only (-g1), all their stack traces need.
[ "${CI:-}" = "true" ] && extra+=(-DRETABLO_WERROR=ON -DRETABLO_PCH=ON -DRETABLO_UNITY=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1
                                  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
cmake --preset "$preset" "${extra[@]}" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
