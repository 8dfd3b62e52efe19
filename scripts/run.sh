#!/usr/bin/env bash
# Installs what is missing, builds Halvern and starts it in its data folder; arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
data="${XDG_DATA_HOME:-$HOME/.local/share}/halvern"
mkdir -p "$data/Resource"
# Name the delivered plug-ins in the catalogue unless it already has entries for their protocols.
"$root/build/bin/halvern-install-plugins" "$data/Resource/ProtocolFile.txt" "$root/build/bin"
cd "$data"
exec "$root/build/bin/halvern" "$@"
