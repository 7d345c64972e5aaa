#!/usr/bin/env bash
# Builds the Debian package of Lumeira, lumeira_<version>_<arch>.deb, from what tools/setup.sh
# built in build/ (it runs first unless LUMEIRA_SKIP_SETUP=1): the tree the package installs
# is laid out here, file by file, and packed with dpkg-deb.
#
#   tools/make-deb.sh [--version V] [--out FOLDER]
#
# --version packs the same program under another package version (the tests install an
# older one and upgrade it); the default is the project's version. The package goes to
# FOLDER (default dist/); its path is the last line printed.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

version=""
out="$top/dist"
while [ $# -gt 0 ]; do
  case $1 in
    --version) version=${2:?--version needs a value}; shift 2 ;;
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    *) echo "make-deb: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [ "${LUMEIRA_SKIP_SETUP:-0}" != 1 ]; then
  bash tools/setup.sh
fi
for tool in dpkg-deb dpkg-shlibdeps strip; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-deb: $tool is missing (Debian packages dpkg-dev and binutils)" >&2
    exit 1
  fi
done
build="$top/build"
for needed in lumeira icons/tray-dark-16.png icons/hicolor adhan/adhan.ogg; do
  if [ ! -e "$build/$needed" ]; then
    echo "make-deb: $build/$needed is missing: run tools/setup.sh first" >&2
    exit 1
  fi
done

project_version=$(sed -nE 's/^project\(lumeira VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
version=${version:-$project_version}
if ! [[ $version =~ ^[0-9][A-Za-z0-9.+~]*$ ]]; then
  echo "make-deb: '$version' is not a package version" >&2
  exit 2
fi
arch=$(dpkg --print-architecture)
linux="$top/packaging/linux"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"

put() {  # <mode> <source> <path in the package>
  install -D -m "$1" "$2" "$root/$3"
}
put_gzip() {  # <source> <path in the package, ending .gz>
  mkdir -p "$(dirname "$root/$2")"
  gzip -9n <"$1" >"$root/$2"
  chmod 644 "$root/$2"
}

# The program, without its debugging sections (as Debian's own packages ship it).
put 755 "$build/lumeira" usr/bin/lumeira
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/lumeira"

# Its resources: the tray pictures and the packaged recording.
for picture in "$build"/icons/tray-*.png; do
  put 644 "$picture" "usr/share/lumeira/icons/$(basename "$picture")"
done
put 644 "$build/adhan/adhan.ogg" usr/share/lumeira/adhan/adhan.ogg

# The desktop's view of it: the menu entry (which also opens lumeira: addresses), the log-in
# entry, the icon at every size, the AppStream metadata and the manual page.
put 644 "$linux/com.lumeira.app.desktop" usr/share/applications/com.lumeira.app.desktop
put 644 "$linux/com.lumeira.app.autostart.desktop" etc/xdg/autostart/com.lumeira.app.desktop
(cd "$build/icons/hicolor" && find . -name '*.png' | sort) | while read -r icon; do
  put 644 "$build/icons/hicolor/$icon" "usr/share/icons/hicolor/${icon#./}"
done
put 644 icons/app.svg usr/share/icons/hicolor/scalable/apps/com.lumeira.app.svg
put 644 "$linux/com.lumeira.app.metainfo.xml" usr/share/metainfo/com.lumeira.app.metainfo.xml
put_gzip "$linux/lumeira.1" usr/share/man/man1/lumeira.1.gz
put 644 "$linux/copyright" usr/share/doc/lumeira/copyright
put_gzip "$linux/changelog" usr/share/doc/lumeira/changelog.gz

# The control files. dpkg-shlibdeps names the libraries' packages; it looks for a
# debian/control, which a stand-in gives it.
mkdir -p "$work/shlibs/debian" "$root/DEBIAN"
printf 'Source: lumeira\n\nPackage: lumeira\nArchitecture: any\n' >"$work/shlibs/debian/control"
shlibs=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$root/usr/bin/lumeira" 2>"$work/shlibdeps.log") || {
  cat "$work/shlibdeps.log" >&2
  exit 1
}
shlibs=${shlibs#shlibs:Depends=}
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@SHLIBS@/$shlibs/" \
  "$linux/control.in" >"$root/DEBIAN/control"
install -m 755 "$linux/prerm" "$root/DEBIAN/prerm"
echo /etc/xdg/autostart/com.lumeira.app.desktop >"$root/DEBIAN/conffiles"
chmod 644 "$root/DEBIAN/conffiles"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -print | sort | sed 's|^\./||' |
  xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/md5sums"

# Every file dated as the last commit, so that the same tree packs to the same bytes.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
find "$root" -type d -exec chmod 755 {} +

mkdir -p "$out"
deb="$out/lumeira_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "make-deb: $(du -k "$deb" | cut -f1) KiB packed, $size KiB installed"
echo "$deb"
