#!/usr/bin/env bash
# The install tree: exactly the expected files, a private helper, a valid desktop entry, and an
# installed program that finds its runner and plug-ins relative to where it lies, also once moved.
# Usage: install_tree.sh BUILD_DIR
set -euo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Run as root, the plug-in runner is nobody: the installed plug-ins must be readable for all, as
# below /usr.
chmod 0755 "$work"
fail() { echo "install_tree: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/files.txt"
diff -u <(sort "$here/expected-files.txt") "$work/files.txt" || fail "the install tree holds other files than expected"
[ "$(stat -c %a "$work/prefix/bin/halvern-capture-helper")" = 750 ] || fail "the capture helper is not mode 0750"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/prefix/share/applications/halvern.desktop" || fail "the desktop entry is not valid"
elif [ -n "${CI:-}" ]; then
  fail "desktop-file-validate is missing (scripts/install-deps.sh installs desktop-file-utils)"
fi
grep -q '^Categories=.*Network;.*Monitor;' "$work/prefix/share/applications/halvern.desktop" ||
  fail "the desktop entry lacks the Network and Monitor categories"

# One raw IPv4 TCP datagram in a pcap file (little-endian header, link type 101).
printf '\xd4\xc3\xb2\xa1\x02\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\x00\x00\x65\x00\x00\x00' >"$work/tcp.pcap"
printf '\x00\xf1\x53\x65\x00\x00\x00\x00\x28\x00\x00\x00\x28\x00\x00\x00' >>"$work/tcp.pcap"
printf '\x45\x00\x00\x28\x00\x00\x00\x00\x40\x06\x00\x00\x0a\x00\x00\x01\x0a\x00\x00\x02' >>"$work/tcp.pcap"
printf '\x04\xd2\x00\x50\x00\x00\x03\xe8\x00\x00\x07\xd0\x50\x12\x00\x64\x00\x00\x00\x00' >>"$work/tcp.pcap"

# Runs the installed start script with a home of its own; checks the row and the catalogue.
run_installed() {
  local prefix="$1" home="$work/home-$2"
  mkdir -p "$home"
  printf '[Halvern]\r\nAutoDNSResolve=FALSE\r\n' >"$work/settings-$2.ini"
  local out
  out="$(HOME="$home" XDG_DATA_HOME="$home/data" HALVERN_SETTINGS="$work/settings-$2.ini" TMPDIR="$work" \
         "$prefix/bin/halvern-start" --headless -n --replay "$work/tcp.pcap" 2>/dev/null)"
  case "$out" in
    1$'\t'*$'\t'TCP/6$'\t'10.0.0.1$'\t'10.0.0.2$'\t'*"Dst. Port (80)"*) ;;
    *) fail "the installed program in $prefix printed: $out" ;;
  esac
  local catalogue="$home/data/halvern/Resource/ProtocolFile.txt"
  for plugin in ICMP IGMP TCP; do
    grep -qxF "DLL=$prefix/lib/halvern/$plugin.so" <(tr -d '\r' <"$catalogue") ||
      fail "the catalogue does not name $prefix/lib/halvern/$plugin.so"
  done
}
run_installed "$work/prefix" first
mv "$work/prefix" "$work/moved"
run_installed "$work/moved" moved

# The start script changes to the data folder: the files given to it relative to where it was
# started still name the same files, in every way the program's options can be written.
mkdir -p "$work/here/sub"
cp "$work/tcp.pcap" "$work/here/sub/in put.pcap"
printf '[Halvern]\r\nAutoDNSResolve=FALSE\r\n' >"$work/settings-relative.ini"
for form in "--replay|sub/in put.pcap|-w|out1.pcap" "-nrsub/in put.pcap|--write=out2.pcap" \
            "--rep=sub/in put.pcap|--wr|sub/out3.pcap"; do
  IFS='|' read -r -a args <<<"$form"
  (cd "$work/here" && HOME="$work/home-relative" XDG_DATA_HOME="$work/home-relative/data" \
     HALVERN_SETTINGS="$work/settings-relative.ini" TMPDIR="$work" \
     "$work/moved/bin/halvern-start" --headless -n "${args[@]}" >"$work/relative.txt" 2>"$work/relative-err.txt") ||
    fail "the start script with relative paths ($form) failed: $(cat "$work/relative-err.txt")"
  grep -q 'Dst. Port (80)' "$work/relative.txt" || fail "the start script with relative paths ($form) printed no row"
done
for written in out1.pcap out2.pcap sub/out3.pcap; do
  [ -s "$work/here/$written" ] || fail "the start script did not write $written where it was started"
done

# The manual pages read without a warning of man's, and halvern(1) holds every option of --help.
for page in "$work"/moved/share/man/man1/*.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man warns about $(basename "$page"): $warnings"
done
manual="$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$work/moved/share/man/man1/halvern.1.gz" 2>/dev/null | sed 's/‐/-/g')"
for option in $("$work/moved/bin/halvern" --help | grep -oE -- '--[a-z-]+' | sort -u); do
  grep -qF -- "$option" <<<"$manual" || fail "halvern(1) lacks $option, which --help shows"
done
echo "install_tree: ok"
