#!/usr/bin/env bash
# Renders the icon pictures from their SVG sources: the tray icon in both variants at the
# sizes panels ask for, the application icon in a hicolor theme tree, and the application
# icon once more, alone, at 64 (app-icon.png).
#   tools/make-icons.sh <source dir> <out dir>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <source dir> <out dir>" >&2
  exit 2
fi
source_dir=$1
out_dir=$2
if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "make-icons: rsvg-convert is missing (Debian package librsvg2-bin; tools/setup.sh installs it)" >&2
  exit 1
fi

render() {  # <svg> <size> <png>
  mkdir -p "$(dirname "$3")"
  # Into a temporary name first, so that a failed render never leaves a partial picture
  # that the next build would take as made.
  rsvg-convert --width "$2" --height "$2" --keep-aspect-ratio --format png \
    --output "$3.part" "$1"
  mv "$3.part" "$3"
}

# The sizes StatusNotifierItem hosts and XEmbed trays ask for.
for n in 16 22 24 32 48; do
  render "$source_dir/tray-dark.svg" "$n" "$out_dir/tray-dark-$n.png"
  render "$source_dir/tray-light.svg" "$n" "$out_dir/tray-light-$n.png"
done
for n in 16 24 32 48 64 128 256 512; do
  render "$source_dir/app.svg" "$n" "$out_dir/hicolor/${n}x${n}/apps/com.lumeira.app.png"
done
render "$source_dir/app.svg" 64 "$out_dir/app-icon.png"
