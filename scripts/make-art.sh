#!/usr/bin/env bash
# Draws the app's art into assets/ (sprites, icons, stand-in models), and the image
# targets' pictures when their script is there. Needs Debian's python3-pil; run by hand,
# its output is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3
"$python" scripts/art/make_art.py assets
if [ -f scripts/art/targets.py ]; then
  "$python" scripts/art/targets.py
fi
