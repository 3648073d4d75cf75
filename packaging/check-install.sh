#!/usr/bin/env bash
# Installs the built program into a temporary DESTDIR and makes the Debian package, then checks
# what a desktop needs: the binary, a valid menu entry, the icons, and the package's files and
# dependencies. Usage: check-install.sh <build dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
expected="./usr/bin/scorinda
./usr/share/applications/scorinda.desktop
./usr/share/icons/hicolor/32x32/apps/scorinda.png
./usr/share/icons/hicolor/scalable/apps/scorinda.svg"
installed="$(cd "$root" && find . -type f | sort)"
[ "$installed" = "$expected" ] || fail "installed files differ:"$'\n'"$installed"
[ -x "$root/usr/bin/scorinda" ] || fail "the binary is not executable"

entry="$root/usr/share/applications/scorinda.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx 'Name=Scorinda' "$entry" || fail "the entry is not named Scorinda"
grep -Eq '^Categories=(.*;)?Game;' "$entry" || fail "the entry is not in the Game category"
grep -qx 'Exec=scorinda' "$entry" || fail "the entry does not start scorinda"
grep -qx 'Icon=scorinda' "$entry" || fail "the entry does not use the scorinda icon"
file "$root/usr/share/icons/hicolor/32x32/apps/scorinda.png" | grep -q 'PNG image data, 32 x 32' ||
  fail "the 32 px icon is not a 32 x 32 PNG"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/scorinda.svg" || fail "the scalable icon is not SVG"

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null) || fail "cpack failed"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
deb="$work/package/scorinda_${version}_amd64.deb"
[ -f "$deb" ] || fail "no package $deb among: $(ls "$work/package")"
[ "$(dpkg-deb -f "$deb" Package)" = scorinda ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "wrong architecture"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "wrong section"
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)"
[ "$files" = "$expected" ] || fail "package files differ:"$'\n'"$files"
depends="$(dpkg-deb -f "$deb" Depends)"
names="$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//')"
for library in libc6 libstdc++6 libglib2.0-0 libgtk-3-0 libwebkit2gtk-4.1-0 libjavascriptcoregtk-4.1-0 libsoup-3.0-0 \
               libsqlite3-0 libbrotli1; do
  echo "$names" | grep -qxF "$library" || fail "Depends lacks $library: $depends"
done
echo "check-install: installed files, menu entry, icons and package $(basename "$deb") are as expected"
