#!/usr/bin/env bash
# Puts the adhan recording where Lumeira looks for it, adhan/adhan.ogg beside the executable:
# Debian's monajat-applet carries /usr/share/monajat/athan.ogg (GPL 2 or later). The package
# is downloaded, not installed (it would pull in its Python dependencies), and only the
# recording and its copyright file are taken from it. Nothing happens when the recording is
# already there. Usage: tools/adhan-recording.sh [build folder]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build}
out="$build/adhan"
[ -s "$out/adhan.ogg" ] && exit 0

cache="$build/downloads"
mkdir -p "$cache" "$out"
deb=$(ls "$cache"/monajat-applet_*_all.deb 2>/dev/null | tail -n 1 || true)
if [ -z "$deb" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # apt-get download writes into the current folder; as root it warns that it could not
  # drop to the _apt user there, which is harmless.
  if ! (cd "$cache" && apt-get download -qq monajat-applet 2>/dev/null); then
    # A fresh machine's package lists may not know the package yet.
    $sudo apt-get update -qq
    (cd "$cache" && apt-get download -qq monajat-applet)
  fi
  deb=$(ls "$cache"/monajat-applet_*_all.deb | tail -n 1)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --fsys-tarfile "$deb" |
  tar -x -C "$work" ./usr/share/monajat/athan.ogg ./usr/share/doc/monajat-applet/copyright
cp "$work/usr/share/doc/monajat-applet/copyright" "$out/copyright"
# Moved into place last, so that an interrupted run leaves no partial recording behind.
cp "$work/usr/share/monajat/athan.ogg" "$out/adhan.ogg.part"
mv "$out/adhan.ogg.part" "$out/adhan.ogg"
echo "setup: the adhan recording is in $out/adhan.ogg (from Debian's $(basename "$deb"))"
