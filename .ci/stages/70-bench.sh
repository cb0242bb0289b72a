# Builds the benchmark and runs it once on a small synthetic image, so that
# it keeps building and running; its figures are not kept. The OpenCV peers
# are timed only where OpenCV happens to be installed.
set -euo pipefail
bash bench/run --quick
