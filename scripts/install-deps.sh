#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: when everything is present it returns at once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache clang-format pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libpari-dev pari-gp libgmp-dev
  libcrypto++-dev libpcre2-dev libexpat1-dev libminizip-dev zlib1g-dev
  libstemmer-dev libgdbm-dev gdbmtool libgif-dev
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev libqt5svg5-dev qttools5-dev qttools5-dev-tools
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev libqt5x11extras5-dev
  xvfb xauth xdotool xdg-utils locales python3 python3-fonttools gperf
  fonts-opensymbol fonts-stix fonts-dejavu-core fonts-liberation2 breeze-icon-theme libfontconfig-dev ghostscript libxml2-utils
  fonts-wqy-microhei
  librsvg2-bin python3-pil qt5-image-formats-plugins
  poppler-utils
  imagemagick
  scilab-cli scilab-include
  libflint-dev
)

# One query for all of them: one per package took seconds.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then missing+=("$p"); fi
done

ensure_locale() {
  # Tests switch to a comma-decimal locale; generate it once.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen 2>/dev/null || true
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  ensure_locale
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_locale
