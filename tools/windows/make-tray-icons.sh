#!/usr/bin/env bash
# The tray icon's pictures for Windows: each variant rendered from its SVG source at the small-icon
# sizes of 100 % to 400 % scaling and packed into one .ico file (tray-dark.ico, tray-light.ico).
#   tools/windows/make-tray-icons.sh <source dir> <out dir> <node>
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 <source dir> <out dir> <node>" >&2
  exit 2
fi
source_dir=$1
out_dir=$2
node=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "make-tray-icons: rsvg-convert is missing (Debian package librsvg2-bin; tools/setup.sh installs it)" >&2
  exit 1
fi
mkdir -p "$out_dir/png"
for variant in dark light; do
  pictures=()
  for n in 16 20 24 32 40 48 64; do
    png=$out_dir/png/tray-$variant-$n.png
    rsvg-convert --width "$n" --height "$n" --keep-aspect-ratio --format png \
      --output "$png.part" "$source_dir/tray-$variant.svg"
    mv "$png.part" "$png"
    pictures+=("$png")
  done
  "$node" "$here/make-ico.mjs" "$out_dir/tray-$variant.ico" "${pictures[@]}"
done
