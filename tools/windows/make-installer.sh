#!/usr/bin/env bash
# Makes Lumeira's per-user Windows installer, Lumeira-<version>-setup.exe, from what
# tools/build-windows.sh built in build-windows/ (it runs first unless LUMEIRA_SKIP_BUILD=1),
# with Debian's makensis and packaging/windows/lumeira.nsi. The installed files are laid out
# in a folder under build-windows/installer first: the program (stripped), the WebView2 loader, the
# shortcut helper, the adhan recording and the licences.
#
#   tools/windows/make-installer.sh [--version V] [--out FOLDER] [--program FILE] [--fast]
#
# --program installs FILE as lumeira.exe in place of the built program (the installer's test
# installs a stand-in, as the real program needs the WebView2 runtime); --fast packs with zlib
# rather than LZMA. The installer goes to FOLDER (default dist/); its path is the last line
# printed.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"

version=""
out="$top/dist"
program=""
compressor=lzma
while [ $# -gt 0 ]; do
  case $1 in
    --version) version=${2:?--version needs a value}; shift 2 ;;
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --program) program=${2:?--program needs a file}; shift 2 ;;
    --fast) compressor=zlib; shift ;;
    *) echo "make-installer: unknown argument $1" >&2; exit 2 ;;
  esac
done

if ! command -v makensis >/dev/null 2>&1; then
  echo "make-installer: makensis is missing (Debian's nsis; tools/setup.sh installs it)" >&2
  exit 1
fi
build=${LUMEIRA_WINDOWS_BUILD:-$top/build-windows}
if [ "${LUMEIRA_SKIP_BUILD:-0}" != 1 ]; then
  bash tools/build-windows.sh
fi

project_version=$(sed -nE 's/^project\(lumeira VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
version=${version:-$project_version}
# The version resource wants four numbers; the installer adds the fourth.
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "make-installer: '$version' is not a version of three numbers" >&2
  exit 2
fi

needed=(lumeira-shortcut.exe)
[ -n "$program" ] || needed+=(lumeira.exe WebView2Loader.dll webview2/LICENSE.txt)
for file in "${needed[@]}"; do
  if [ ! -f "$build/$file" ]; then
    echo "make-installer: $build/$file is missing (tools/build-windows.sh builds it; lumeira.exe and the loader need the WebView2 SDK)" >&2
    exit 1
  fi
done
if [ -n "$program" ] && [ ! -f "$program" ]; then
  echo "make-installer: $program does not exist" >&2
  exit 1
fi
if ! bash tools/adhan-recording.sh "$build"; then
  echo "make-installer: the adhan recording could not be fetched" >&2
  exit 1
fi

mkdir -p "$build/installer"
stage=$(mktemp -d "$build/installer/stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/adhan" "$stage/licences"
strip=x86_64-w64-mingw32-strip
if [ -n "$program" ]; then
  cp "$program" "$stage/lumeira.exe"
else
  "$strip" -o "$stage/lumeira.exe" "$build/lumeira.exe"
  cp "$build/WebView2Loader.dll" "$stage/"
fi
"$strip" -o "$stage/lumeira-shortcut.exe" "$build/lumeira-shortcut.exe"
cp "$build/adhan/adhan.ogg" "$stage/adhan/"

# The licences as Windows text files: the bundled works (the same list as the Debian
# package's, with this copy's places), the GPL for the recording, the recording's, the
# loader's, and mingw-w64's runtime and GCC's, which are linked into the programs.
crlf() { sed 's/$/\r/' "$1" >"$2"; }
sed -e 's#built into /usr/bin/lumeira; the adhan recording and the pictures are installed in#built into lumeira.exe, the pictures too; the adhan recording is installed beside it,#' \
  -e 's#^ /usr/share/lumeira\. Paths are those# in adhan\\adhan.ogg. Paths are those#' \
  -e 's#installed as /usr/share/lumeira/adhan/adhan.ogg#installed as adhan\\adhan.ogg beside lumeira.exe#' \
  -e 's#On Debian systems, the complete text of the GNU General Public#The complete text of the GNU General Public#' \
  -e 's#License version 2 can be found in "/usr/share/common-licenses/GPL-2"\.#License version 2 is in GPL-2.txt beside this file.#' \
  packaging/linux/copyright >"$stage/licences/copyright.in"
crlf "$stage/licences/copyright.in" "$stage/licences/copyright.txt"
rm "$stage/licences/copyright.in"
crlf /usr/share/common-licenses/GPL-2 "$stage/licences/GPL-2.txt"
crlf "$build/adhan/copyright" "$stage/licences/adhan-recording.txt"
[ -n "$program" ] || crlf "$build/webview2/LICENSE.txt" "$stage/licences/WebView2Loader.txt"
for package in mingw-w64-x86-64-dev gcc-mingw-w64-base; do
  if [ -f "/usr/share/doc/$package/copyright" ]; then
    crlf "/usr/share/doc/$package/copyright" "$stage/licences/$package.txt"
  fi
done

mkdir -p "$out"
out=$(cd "$out" && pwd)
setup="$out/Lumeira-$version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
  -DCOMPRESSOR="$compressor" packaging/windows/lumeira.nsi
echo "$setup"
