#!/usr/bin/env bash
# The Debian package: built by cpack, holding the install tree's files under /usr, depending on
# libcap2-bin; its postinst, run against a scratch root (DPKG_ROOT), creates the halvern group and
# gives the capture helper, and only it, that group, mode 0750 and the capture capabilities.
# Usage: package_scripts.sh BUILD_DIR   (exit 77: skipped, not root outside CI)
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  [ -n "${CI:-}" ] && { echo "package_scripts: CI runs as root; this test must run" >&2; exit 1; }
  echo "package_scripts: skipped: setting file capabilities needs root"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package_scripts: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb="$(ls "$work"/out/halvern_*.deb)"
dpkg-deb -f "$deb" Depends | grep -q 'libcap2-bin' || fail "the package does not depend on libcap2-bin"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the package's library dependencies are missing"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6svg6' || fail "the package does not depend on libqt6svg6 (the icon is an SVG)"
dpkg-deb -f "$deb" Maintainer | grep -qvE '@(localhost|localdomain)' || fail "the maintainer has no real address"
diff -u <(sed 's|^|usr/|' "$here/expected-files.txt" | sort) \
        <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort) ||
  fail "the package holds other files than the install tree"

root="$work/root"
mkdir -p "$root/etc" "$work/control"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
printf 'root:x:0:\nusers:x:100:\n' >"$root/etc/group"
printf 'root:*::\nusers:*::\n' >"$root/etc/gshadow"
printf 'root:x:0:0:root:/root:/bin/sh\n' >"$root/etc/passwd"

helper="$root/usr/bin/halvern-capture-helper"
for round in install upgrade; do
  DPKG_ROOT="$root" sh "$work/control/postinst" configure || fail "postinst failed ($round)"
  [ "$(grep -c '^halvern:' "$root/etc/group")" = 1 ] || fail "no single halvern group ($round)"
  gid="$(awk -F: '$1 == "halvern" { print $3 }' "$root/etc/group")"
  [ "$gid" -lt 1000 ] || fail "the halvern group is no system group (gid $gid)"
  [ "$(stat -c '%a %u %g' "$helper")" = "750 0 $gid" ] ||
    fail "the helper is $(stat -c '%a %u %g' "$helper"), not 750 0 $gid ($round)"
  getcap "$helper" | grep -qx "$helper cap_net_raw=ep" || fail "the helper lacks its capabilities ($round)"
done
for other in "$root"/usr/bin/* "$root"/usr/lib/halvern/*; do
  [ "$other" = "$helper" ] && continue
  [ -z "$(getcap "$other")" ] || fail "$other carries capabilities"
  [ "$(stat -c '%u %g' "$other")" = "0 0" ] || fail "$other is not owned by root"
done
echo "package_scripts: ok"
