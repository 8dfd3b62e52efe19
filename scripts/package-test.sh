#!/usr/bin/env bash
# Installs the Debian package with apt into a fresh Debian 12 root made by debootstrap, checks it with
# lintian, checks that every installed binary finds its libraries and that the program's icon opens
# there, adds a user to the halvern group and lets that user capture (loopback, in a network
# namespace of its own), write the capture with -w and read it with tcpdump; while it captures, none
# of the user's processes but the capability-less helper holds a packet socket. Needs root and the
# Debian mirror; builds the tree first (scripts/build.sh) when BUILD_DIR holds no build yet.
#
# The debootstrap root is cached (HALVERN_ROOT_CACHE, default ~/.cache/halvern/bookworm-root) and
# copied for each run, so only the first run pays for debootstrap (about 20 s); apt's download
# of the package's dependencies is paid on every run.
# Usage: scripts/package-test.sh [BUILD_DIR]
set -euo pipefail
root_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_arg="${1:-$root_dir/build}"
case "$build_arg" in /*) ;; *) build_arg="$PWD/$build_arg" ;; esac
[ "$(id -u)" -eq 0 ] || { echo "package-test: needs root (debootstrap, chroot, setcap)" >&2; exit 1; }
bash "$root_dir/scripts/install-deps.sh"
if [ ! -f "$build_arg/CPackConfig.cmake" ] || [ ! -x "$build_arg/bin/test_ui" ]; then
  echo "package-test: no build in $build_arg yet: building it" >&2
  bash "$root_dir/scripts/build.sh" "$build_arg" >&2
fi
build="$(cd "$build_arg" && pwd)"
cache="${HALVERN_ROOT_CACHE:-$HOME/.cache/halvern/bookworm-root}"
mirror="${HALVERN_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
started=$(date +%s)
step() { printf '== %s (%ss)\n' "$*" "$(( $(date +%s) - started ))"; }

work="$(mktemp -d)"
target="$work/root"
cleanup() {
  for m in dev/pts dev proc; do mountpoint -q "$target/$m" 2>/dev/null && umount -l "$target/$m"; done
  rm -rf "$work"
}
trap cleanup EXIT

step "building the package"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb="$(ls "$work"/out/halvern_*.deb)"

step "lintian"
# The package's own overrides (usr/share/lintian/overrides/halvern) say why each is there.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" ||
  { echo "package-test: lintian reports errors or warnings" >&2; exit 1; }

if [ ! -x "$cache/bin/sh" ]; then
  step "debootstrap of Debian 12 into $cache"
  rm -rf "$cache.tmp"
  mkdir -p "$(dirname "$cache")"
  debootstrap --variant=minbase bookworm "$cache.tmp" "$mirror" >/dev/null
  mv "$cache.tmp" "$cache"
fi
step "copying the cached root"
cp -a "$cache" "$target"
cp /etc/resolv.conf "$target/etc/resolv.conf"
mount -t proc proc "$target/proc"
mount --bind /dev "$target/dev"
mount --bind /dev/pts "$target/dev/pts"
cp "$deb" "$target/tmp/halvern.deb"

step "apt install of the package"
chroot "$target" apt-get update -q >/dev/null
DEBIAN_FRONTEND=noninteractive chroot "$target" apt-get install -y -q --no-install-recommends /tmp/halvern.deb >/dev/null
chroot "$target" getcap /usr/bin/halvern-capture-helper
chroot "$target" stat -c '%A %U:%G %n' /usr/bin/halvern-capture-helper

step "every installed binary finds its libraries, and the icon opens"
missing="$(chroot "$target" sh -c 'for f in /usr/bin/halvern* /usr/lib/halvern/*.so; do
  file_type="$(head -c 4 "$f" | od -An -c | tr -d " ")"; [ "$file_type" = 177ELF ] || continue
  ldd "$f" | sed -n "s|^|$f: |; /not found/p"; done')"
[ -z "$missing" ] || { echo "package-test: libraries missing in the installed root:"; echo "$missing"; exit 1; } >&2
# The project's own icon test, run in the root that holds just the package and its dependencies (and
# the Qt test library the test binary links): the icon is an SVG, read through libqt6svg6's plug-in.
DEBIAN_FRONTEND=noninteractive chroot "$target" apt-get install -y -q --no-install-recommends libqt6test6 >/dev/null
cp "$build/bin/test_ui" "$target/tmp/test_ui"
chroot "$target" env QT_QPA_PLATFORM=offscreen HOME=/tmp /tmp/test_ui \
  --gtest_filter='ResourceStringsTest.StringElevenAndTheIcon' >"$work/icon.txt" 2>&1 ||
  { cat "$work/icon.txt"; echo "package-test: the program's icon does not open in the installed root" >&2; exit 1; }
grep -q 'PASSED.*1 test' "$work/icon.txt" || { cat "$work/icon.txt"; echo "package-test: the icon test did not run" >&2; exit 1; }

step "a member of the group captures without root"
chroot "$target" useradd -m -s /bin/sh alice
chroot "$target" usermod -aG halvern alice
chroot "$target" useradd -m -s /bin/sh bob
# The capture and the traffic share a network namespace that holds only lo: nothing leaves the machine.
# While alice captures, her processes are looked at: the program holds no packet socket, the capture
# helper holds the only one, without any capability, and alice cannot reach its descriptors.
unshare --net bash -c '
  set -u
  ip link set lo up
  ( for i in $(seq 1 100); do echo halvern >/dev/udp/127.0.0.1/9 2>/dev/null || true; sleep 0.1; done ) &
  chroot "$1" su alice -c "cd && exec halvern --headless -n -i lo -c 20 -w capture.pcap" >"$2/rows.txt" &
  for i in $(seq 1 100); do [ -s "$2/rows.txt" ] && break; sleep 0.1; done
  packet=$(awk "NR > 1 { print \$NF }" /proc/net/packet)
  sockets() { ls -l "/proc/$1/fd" 2>/dev/null | sed -n "s/.*socket:\[\([0-9]*\)\]/\1/p"; }
  for pid in $(pgrep -u "$3"); do
    name=$(cat "/proc/$pid/comm")
    held=0
    for inode in $(sockets "$pid"); do
      echo "$packet" | grep -qx "$inode" && held=$((held + 1))
    done
    echo "$name $pid holds $held packet socket(s), $(grep CapEff "/proc/$pid/status" | tr -s "\t" " ")"
    case "$name" in
      halvern-capture)
        [ "$held" -eq 1 ] || echo "FAIL: the capture helper does not hold the packet socket"
        grep -q "^CapEff:[[:space:]]*0000000000000000$" "/proc/$pid/status" || echo "FAIL: the helper kept capabilities"
        if chroot "$1" su alice -c "ls /proc/$pid/fd" >/dev/null 2>&1; then echo "FAIL: alice reaches the helper descriptors"; fi ;;
      *) [ "$held" -eq 0 ] || echo "FAIL: $name holds a packet socket" ;;
    esac
  done
  wait
' _ "$target" "$work" "$(chroot "$target" id -u alice)" >"$work/procs.txt"
cat "$work/procs.txt" "$work/rows.txt"
grep -q '^halvern ' "$work/procs.txt" || { echo "package-test: alice's program was not seen while it captured" >&2; exit 1; }
grep -q '^halvern-capture ' "$work/procs.txt" || { echo "package-test: no capture helper was seen" >&2; exit 1; }
! grep -q '^FAIL' "$work/procs.txt" || { echo "package-test: a member's process holds more than it should" >&2; exit 1; }
[ "$(wc -l <"$work/rows.txt")" -eq 20 ] || { echo "package-test: alice did not capture 20 rows" >&2; exit 1; }
tcpdump -n -r "$target/home/alice/capture.pcap" >"$work/tcpdump.txt" 2>/dev/null
cat "$work/tcpdump.txt"
[ "$(grep -c '127.0.0.1' "$work/tcpdump.txt")" -eq 20 ] || { echo "package-test: tcpdump did not read 20 datagrams" >&2; exit 1; }
[ "$(stat -c %a "$target/home/alice/capture.pcap")" = 600 ] || { echo "package-test: the capture file is not private" >&2; exit 1; }

step "a user outside the group cannot capture"
if unshare --net bash -c 'ip link set lo up && chroot "$1" su bob -c "cd && halvern --headless -n -i lo -c 1"' \
     _ "$target" 2>"$work/bob.txt"; then
  echo "package-test: bob captured without being in the group" >&2; exit 1
fi
cat "$work/bob.txt"
grep -q 'CAP_NET_RAW' "$work/bob.txt" || { echo "package-test: bob's run failed for another reason" >&2; exit 1; }
step "package-test: ok"
