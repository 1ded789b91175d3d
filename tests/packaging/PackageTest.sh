#!/bin/sh
# The installation and the Debian package: every file in its place, the installed program runs
# on the installed descriptors, the desktop entry and the udev rules are well formed, and the
# man page carries every option of --help.
# Usage: PackageTest.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0

fail() {
    echo "PackageTest: $*" >&2
    exit 1
}

files="usr/bin/korvane
usr/bin/korvane-modemsim
usr/share/korvane/update/varro/varro24_10a5.mxi
usr/share/applications/korvane.desktop
usr/share/icons/hicolor/scalable/apps/korvane.svg
usr/share/man/man1/korvane.1
usr/lib/udev/rules.d/60-korvane.rules"

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
for f in $files; do
    [ -e "$work/root/$f" ] || fail "not installed: $f"
done
root=$work/root/usr

"$root/bin/korvane" --version | grep -q '^korvane [0-9]' || fail "installed korvane --version"
"$root/bin/korvane-modemsim" --help | grep -q 'korvane-modemsim' || fail "installed korvane-modemsim"

# The installed program fills a demo home from the installed descriptors.
touch "$root/share/korvane/update/installed-marker.mxi"
KORVANE_HOME="$work/home" "$root/bin/korvane" --demo --list-ports >/dev/null
[ -e "$work/home/demo/update/installed-marker.mxi" ] || fail "demo home not filled from the installed share"

desktop-file-validate "$root/share/applications/korvane.desktop" || fail "desktop entry"

# Each rule is a comma-separated list of KEY, KEY{attribute} with an operator and a quoted value.
pair='[A-Z_]+(\{[A-Za-z_]+\})?(==|!=|=|\+=|-=|:=)"[^"]*"'
grep -v '^#' "$root/lib/udev/rules.d/60-korvane.rules" | grep -v '^$' | while IFS= read -r rule; do
    echo "$rule" | grep -Eq "^$pair(, *$pair)*\$" || fail "udev rule does not parse: $rule"
    echo "$rule" | grep -q 'TAG+="uaccess"' || fail "udev rule without uaccess: $rule"
    echo "$rule" | grep -q 'ENV{ID_MM_DEVICE_IGNORE}="1"' || fail "udev rule without ID_MM_DEVICE_IGNORE: $rule"
done

sed 's/\\-/-/g' "$root/share/man/man1/korvane.1" >"$work/man.txt"
"$root/bin/korvane" --help >"$work/help.txt"
for option in $(grep -o -- '--[a-z][a-z-]*' "$work/help.txt" | sort -u); do
    grep -q -- "$option" "$work/man.txt" || fail "man page lacks $option"
done
for switch in /WC /GP /NOHARDWARECHECK ECHOOFF; do
    grep -q -- "$switch" "$work/man.txt" || fail "man page lacks $switch"
done

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null || fail "cpack"
deb=$(ls "$work"/package/*.deb)
dpkg-deb -c "$deb" >"$work/contents"
for f in $files; do
    grep -q " \./$f\$" "$work/contents" || fail "package lacks $f"
done
dpkg-deb -f "$deb" Package | grep -qx korvane || fail "package name"
echo "PackageTest: passed"
