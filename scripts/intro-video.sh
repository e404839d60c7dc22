#!/usr/bin/env bash
# Makes assets/Videos/Intro.mp4, the guide's intro video: plain slides of the app's name and
# its six body systems, drawn by scripts/art/intro_video.py, 320x180 at 30 frames a second
# for 1900 frames (the length the guide's clip gives), H.264, no sound. Still slides and a
# strong compression keep it to a few tens of kilobytes.
# The file is committed; run this only to make it again.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v ffmpeg >/dev/null || { echo "intro-video: needs Debian's ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
mkdir -p assets/Videos
/usr/bin/python3 scripts/art/intro_video.py |
  ffmpeg -hide_banner -loglevel error -y \
    -f rawvideo -pix_fmt rgb24 -s 320x180 -r 30 -i - \
    -c:v libx264 -preset veryslow -tune stillimage -crf 30 -pix_fmt yuv420p -threads 1 \
    -movflags +faststart -map_metadata -1 -fflags +bitexact -flags:v +bitexact \
    assets/Videos/Intro.mp4
