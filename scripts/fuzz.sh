#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each named one for a bounded time, on a copy
# of its seed corpus, so the committed corpus does not grow:
#     scripts/fuzz.sh [TARGET SECONDS]...
# Targets: map_meta_reader (seeds in fuzz/corpus/map_meta), png_decode (fuzz/corpus/png),
# scenario_checker (the shipped scenario files, with fuzz/scenario.dict). With no target
# the map description reader's runs for 50 s, or for SECONDS when only that is given.
# Targets run side by side, as many at once as there are processors, each line of their
# output led by the target's name. An input that crashes a target is kept under
# build/fuzz/artifacts/ (named TARGET-crash-...) and becomes a test.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -eq 0 ]]; then set -- map_meta_reader 50; fi
if [[ $# -eq 1 ]]; then set -- map_meta_reader "$1"; fi
if (( $# % 2 )); then echo "usage: scripts/fuzz.sh [TARGET SECONDS]..." >&2; exit 2; fi
targets=()
for ((i = 1; i <= $#; i += 2)); do targets+=("${!i}"); done
for target in "${targets[@]}"; do
  case $target in
    map_meta_reader | png_decode | scenario_checker) ;;
    *) echo "fuzz.sh: no fuzz target $target" >&2; exit 2 ;;
  esac
done
./scripts/setup.sh
extra=()
# CI builds from nothing, once: precompiled headers, a library's sources a batch to a unit,
# and line tables only (-g1), all a crash's stack trace needs.
[ "${CI:-}" = "true" ] && extra+=(-DRETABLO_PCH=ON -DRETABLO_UNITY=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
cmake --preset fuzz "${extra[@]}" >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p build/fuzz/artifacts
# One target's bounded run, each line of its output led by its name: the targets run side by
# side, as many at once as there are processors, each on a processor of its own for its time.
fuzz_one() {
  local target=$1 seconds=$2
  local corpus=$work/$target
  mkdir -p "$corpus"
  local options=()
  case $target in
    map_meta_reader) cp -r fuzz/corpus/map_meta/. "$corpus" ;;
    png_decode) cp -r fuzz/corpus/png/. "$corpus" ;;
    scenario_checker)
      cp tests/scenarios/*.scenario scenarios/*.scenario "$corpus"
      options+=(-dict=fuzz/scenario.dict) ;;
  esac
  ./build/fuzz/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" \
    -artifact_prefix=build/fuzz/artifacts/"$target"- "$corpus" 2>&1 | sed -u "s/^/$target: /"
}
slots=$(nproc) running=0 failed=0
while (( $# )); do
  if (( running >= slots )); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$1" "$2" &
  running=$((running + 1))
  shift 2
done
while (( running > 0 )); do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
