#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs the map description reader's for a bounded
# time (default 50 s), then the PNG decoder's for half that, each on a copy of its seed
# corpus, so the committed corpus does not grow.
# An input that crashes it is kept under build/fuzz/artifacts/ and becomes a test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-50}
./scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target map_meta_reader png_decode
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r fuzz/corpus/map_meta "$work/corpus"
mkdir -p build/fuzz/artifacts
./build/fuzz/fuzz/map_meta_reader -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix=build/fuzz/artifacts/ "$work/corpus"
cp -r fuzz/corpus/png "$work/png"
./build/fuzz/fuzz/png_decode -max_total_time="$(( (seconds + 1) / 2 ))" -print_final_stats=1 \
  -artifact_prefix=build/fuzz/artifacts/ "$work/png"
