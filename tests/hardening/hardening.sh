#!/usr/bin/env bash
# The hardening of the built binaries, read with readelf: position-independent, relocations bound at
# start and read-only (BIND_NOW, GNU_RELRO), the stack protector linked in, and fortified library
# calls (_chk imports) where the build fortifies.
# Usage: hardening.sh BIN_DIR FORTIFIED(1|0)
set -euo pipefail
bin="$1"
fortified="$2"
failures=0
fail() { echo "hardening: $*" >&2; failures=$((failures + 1)); }

# Programs that must be there in every build, and the window's program where it is built.
programs=(halvern-capture-helper halvern-plugin-runner)
[ -e "$bin/halvern" ] && programs+=(halvern)
plugins=("$bin"/[A-Z]*.so)

check_linked() {
  local file="$1" dynamic segments
  dynamic="$(readelf -dW "$file")"
  segments="$(readelf -lW "$file")"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$file is not linked with -z now"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$file has no GNU_RELRO segment"
}

for name in "${programs[@]}"; do
  file="$bin/$name"
  [ -x "$file" ] || { fail "$file is missing"; continue; }
  check_linked "$file"
  readelf -hW "$file" | grep -Eq 'Type:[[:space:]]+DYN' || fail "$file is not a position-independent executable"
  readelf -dW "$file" | grep -q 'FLAGS_1.*PIE' || fail "$file is not marked PIE"
  imports="$(readelf --dyn-syms -W "$file" | awk '$7 == "UND" { print $8 }')"
  grep -q '^__stack_chk_fail' <<<"$imports" || fail "$file does not import __stack_chk_fail (no stack protector)"
  if [ "$fortified" = 1 ]; then
    grep -Eq '^__[a-z0-9_]+_chk@' <<<"$imports" || fail "$file imports no fortified (_chk) function"
  fi
done
# The delivered plug-ins are loaded by the runner: their relocations are read-only too.
for file in "${plugins[@]}"; do
  [ -e "$file" ] && check_linked "$file"
done
[ "${#plugins[@]}" -gt 0 ] && [ -e "${plugins[0]}" ] || fail "no delivered plug-in in $bin"

[ "$failures" -eq 0 ] || exit 1
echo "hardening: ${programs[*]} and ${#plugins[@]} plug-ins checked (fortified: $fortified)"
