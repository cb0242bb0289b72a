#!/usr/bin/env bash
# Makes the before and after pictures at the top of the README from the
# sample photograph, with the README's own chain, as small JPEG files.
#   docs/quickstart/make_pictures.sh [path/to/gfxfx]   (default build/tools/gfxfx)
set -euo pipefail
cd "$(dirname "$0")/../.."
gfxfx=${1:-build/tools/gfxfx}
"$gfxfx" data/nuthatch.png docs/quickstart/before.jpg --quality 80 flipH flipH
"$gfxfx" data/nuthatch.png docs/quickstart/after.jpg --quality 80 contrast 15 sharpen 1 softGlow 30
ls -l docs/quickstart/*.jpg
