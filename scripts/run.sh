#!/usr/bin/env bash
# Installs what is missing, builds Halvern and starts it in its data folder; arguments go to the program.
# Standard output carries only the program's own output (the rows of --headless): what the
# install and the build print goes to build/run-build.log, and a failed build says so on stderr.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
log="$root/build/run-build.log"
mkdir -p "$root/build"
if ! { bash "$root/scripts/install-deps.sh" && bash "$root/scripts/build.sh"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "run.sh: the build failed; the whole log is in $log" >&2
  exit 1
fi
echo "run.sh: built (log in $log)" >&2
# Only the small capture helper gets the capture capability; the program itself runs without it.
helper="$root/build/bin/halvern-capture-helper"
# With the capability, whoever runs the helper can read all traffic: only its owner may run it.
chmod 0700 "$helper"
if [ "$(id -u)" -eq 0 ]; then
  setcap cap_net_raw+ep "$helper" || echo "run.sh: could not set the capture capability on $helper" >&2
elif ! sudo -n setcap cap_net_raw+ep "$helper" 2>/dev/null; then
  echo "run.sh: to capture live traffic, run: sudo setcap cap_net_raw+ep $helper" >&2
fi
# The start script, as the desktop entry runs it: the data folder as working directory, the
# delivered plug-ins named in its catalogue unless it already has entries for their protocols.
# It makes the files given to --replay and --write absolute before it changes folder.
exec "$root/build/bin/halvern-start" "$@"
