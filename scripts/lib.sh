# Shared by scripts/run and scripts/test: the Debian packages the program and its tests
# need, installed only when one is missing (so a ready machine needs no network).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 4)"

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
  fonts-wqy-microhei xdg-utils)
RUN_PACKAGES=(xvfb xauth libreoffice-calc libreoffice-dev)
TEST_PACKAGES=(clang libclang-rt-14-dev fpc python3-dbfread xvfb xdotool imagemagick at-spi2-core dbus
  python3-gi gir1.2-atspi-2.0 python3-xlib libreoffice-calc libreoffice-dev locales)

ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# configure_build DIR [cmake options...]
configure_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  # Editors and clang-tidy look for the release build's compile database at the root.
  if [ "$dir" = "$ROOT/build/release" ] && { [ -L "$ROOT/compile_commands.json" ] ||
      [ ! -e "$ROOT/compile_commands.json" ]; }; then
    ln -sfn build/release/compile_commands.json "$ROOT/compile_commands.json"
  fi
}
