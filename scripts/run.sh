#!/usr/bin/env bash
# Installs what is missing, builds Halvern and starts it in its data folder; arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
# Only the small capture helper gets the capture capabilities; the program itself runs without them.
helper="$root/build/bin/halvern-capture-helper"
# With the capabilities, whoever runs the helper can read all traffic: only its owner may run it.
chmod 0700 "$helper"
if [ "$(id -u)" -eq 0 ]; then
  setcap cap_net_raw+ep "$helper" || echo "run.sh: could not set the capture capabilities on $helper" >&2
elif ! sudo -n setcap cap_net_raw+ep "$helper" 2>/dev/null; then
  echo "run.sh: to capture live traffic, run: sudo setcap cap_net_raw+ep $helper" >&2
fi
# The start script, as the desktop entry runs it: the data folder as working directory, the
# delivered plug-ins named in its catalogue unless it already has entries for their protocols.
exec "$root/build/bin/halvern-start" "$@"
