#!/usr/bin/env bash
# Stand-in for the program's headless mode, built on tcpdump, for checking bench/run without Halvern.
set -euo pipefail
replay=""; count=0; headless=0
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --replay) replay="$2"; shift ;;
    --count) count="$2"; shift ;;
    --help) echo "usage: fake_halvern.sh --headless [--replay FILE] [--count N]"; exit 0 ;;
    *) echo "fake_halvern.sh: bad argument $1" >&2; exit 2 ;;
  esac
  shift
done
[ "$headless" -eq 1 ] || { echo "fake_halvern.sh: only --headless is imitated" >&2; exit 2; }
setting() { tr -d '\r' < "${HALVERN_SETTINGS:?}" | sed -n "s/^$1=//p" | tail -n 1; }
# Name resolution only when the settings ask for it; bench/run asks only inside its own namespace.
resolve=(-n)
[ "$(setting AutoDNSResolve)" = TRUE ] && resolve=()
limit=()
[ "$count" -gt 0 ] && limit=(-c "$count")
# Six TAB-separated columns: number, time/date, protocol, source, destination, other.
columns() {
  awk -v OFS='\t' '{ other = ""; for (i = 7; i <= NF; ++i) other = other (i > 7 ? " " : "") $i
                     sub(/:$/, "", $6); print NR, $2 "/" $1, $3, $4, $6, other; fflush() }'
}
if [ -n "$replay" ]; then
  [ -r "$replay" ] || { echo "fake_halvern.sh: cannot read $replay" >&2; exit 2; }
  if [ "$(setting Logging)" = TRUE ]; then
    tcpdump "${resolve[@]}" -X "${limit[@]}" -r "$replay" > "$(setting LogFileName)" 2>/dev/null
  fi
  tcpdump "${resolve[@]}" -tttt "${limit[@]}" -r "$replay" 2>/dev/null | columns
  exit 0
fi
# Live: the interface of the first IPv4 address, until SIGINT or SIGTERM.
iface="$(ip -o -4 addr show | awk 'NR == 1 { print $2 }')"
[ -n "$iface" ] || { echo "capturing needs an IPv4 address" >&2; exit 1; }
err="$(mktemp)"
tcpdump "${resolve[@]}" -l -tttt "${limit[@]}" -i "$iface" ip > >(columns) 2> "$err" &
tpid=$!
trap 'kill -INT "$tpid" 2>/dev/null || true' INT TERM
wait "$tpid" || wait "$tpid" || true
sleep 0.2
dropped="$(sed -n 's/^\([0-9]*\) packets dropped by kernel/\1/p' "$err")"
rm -f "$err"
echo "dropped: ${dropped:-0}" >&2
