#!/usr/bin/env bash
# Brings a fresh Debian 12 machine to the point where Lumeira builds and its tests run:
# installs missing Debian packages, the pinned npm packages, the served vendor files, the
# fonts and the adhan recording, then configures and builds the native side. Safe to run
# again: each step is skipped or cheap when already done. Sourced or run by tools/run.sh and
# tools/test.sh.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxcb-randr0-dev libxcb-dpms0-dev libbrotli-dev nlohmann-json3-dev
  libdbusmenu-glib-dev libpng-dev librsvg2-bin
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-dev
  nodejs
  xvfb xauth x11-utils x11-apps imagemagick
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils openbox xdotool wmctrl trayer python3
  sway libgtk-layer-shell0 grim
  xfdesktop4 xfconf xfwm4 pcmanfm dconf-service dconf-cli gsettings-desktop-schemas mate-desktop-common cinnamon-desktop-data
  dbus-daemon python3-dbusmock
  dpkg-dev lintian appstream desktop-file-utils xdg-utils
  chromium
  fonts-dejavu-core
  g++-mingw-w64-x86-64-posix wine wine64 nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A Node.js from another source than Debian's (which brings its own npm) counts as
# installed; Debian's npm is wanted only beside Debian's nodejs, and asking for it next
# to another Node.js makes apt refuse the whole install.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs}")
elif ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing with apt (a few minutes the first time): ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages exactly as locked. The font packages carry an install-time telemetry
# script, so no package script runs.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
fi
node tools/vendor.mjs

# The adhan recording, beside the executable (from a Debian package, never committed).
if ! bash tools/adhan-recording.sh "$top/build"; then
  echo "setup: the adhan recording could not be fetched; Lumeira will have no adhan to play"
fi

build_type=${LUMEIRA_BUILD_TYPE:-RelWithDebInfo}
if [ ! -f build/CMakeCache.txt ]; then
  echo "setup: configuring the build in build/"
  cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
fi

# CMake's step lines ("[ 42%] Building CXX object ..."), as they come, so that a first build
# of several minutes is not silent; a build with nothing to do shows nothing. The whole output
# goes to build/build.log.
show_steps() {
  local line shown=0
  while IFS= read -r line; do
    case $line in
      "["*"%] Built target "*) ;;
      "["*"%] "*)
        if [ "$shown" -eq 0 ]; then
          echo "setup: building (the whole output goes to build/build.log)"
          shown=1
        fi
        echo "$line"
        ;;
    esac
  done
}
if ! cmake --build build -j"$(nproc)" 2>&1 | tee build/build.log | show_steps; then
  grep -E 'error|Error' build/build.log | head -40
  echo "setup: the build failed; the whole output is in build/build.log"
  exit 1
fi
grep -E 'warning:' build/build.log | head -20 || true
