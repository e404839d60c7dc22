#!/usr/bin/env bash
# Makes assets/Videos/demo.mp4, the demo video that the video scenes play: four seconds of
# ffmpeg's test pattern, 320x180 at 30 frames a second (120 frames), H.264, no sound.
# The file is committed; run this only to make it again.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v ffmpeg >/dev/null || { echo "demo-video: needs Debian's ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
mkdir -p assets/Videos
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i testsrc=size=320x180:rate=30:duration=4 \
  -c:v libx264 -preset veryslow -crf 30 -pix_fmt yuv420p -threads 1 \
  -movflags +faststart -map_metadata -1 -fflags +bitexact -flags:v +bitexact \
  assets/Videos/demo.mp4
