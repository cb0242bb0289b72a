# Installs every package the later stages need (CI runs as root on Debian).
set -euo pipefail
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "not root or no apt-get: using the packages already installed"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
packages=(cmake make g++ libgtest-dev libgmock-dev)
# Later stages list what they need in .ci/packages-*.txt, one package a line.
for list in .ci/packages-*.txt; do
  [ -e "$list" ] || continue
  while read -r p; do [ -n "$p" ] && [ "${p#\#}" = "$p" ] && packages+=("$p"); done <"$list"
done
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
