#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) into build-fuzz and runs each from its seed corpus for SECONDS.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (default 60 seconds, every target of tests/fuzz;
# 0 seconds only runs the seed corpora once)
# FUZZ_BUILD_DIR names another build folder (default build-fuzz in the checkout).
# Exits non-zero when any target reports a crash, leak, timeout or sanitizer error; its input and
# log are then kept in the scratch folder named in the output (FUZZ_KEEP=1 keeps it in any case).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2; }

bash "$root/scripts/install-deps.sh"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVERN_FUZZ=ON \
      -DHALVERN_BUILD_GUI=OFF -DHALVERN_BUILD_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/tests/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzz}")
  done
fi

# Everything a run writes (corpus growth, artifacts, the targets' own scratch folders) stays here:
# in memory when /dev/shm has room (the targets rewrite their files for every input), else in TMPDIR.
base="${TMPDIR:-/tmp}"
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt 1048576 ]; then
  base=/dev/shm
fi
scratch="$(mktemp -d "$base/halvern-fuzz-run-XXXXXX")"
keep="${FUZZ_KEEP:-0}"
cleanup() { if [ "$keep" = 0 ]; then rm -rf "$scratch"; fi; }
trap cleanup EXIT

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_target() {
  local target="$1" dir="$scratch/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/tmp"
  cp -r "$root/tests/fuzz/corpus/$target/." "$dir/corpus/"
  local dict=()
  [ -f "$root/tests/fuzz/dict/$target.dict" ] && dict=(-dict="$root/tests/fuzz/dict/$target.dict")
  local length=(-max_total_time="$seconds")
  [ "$seconds" -eq 0 ] && length=(-runs=0)
  # Absolute paths throughout: the targets change into a scratch working directory of their own.
  TMPDIR="$dir/tmp" "$build/bin/${target}_fuzz" "${length[@]}" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "${dict[@]}" "$dir/corpus" \
      >"$dir/log" 2>&1
}

final_stat() { sed -n "s/^stat::$2: *//p" "$1/log" | tail -1; }

pids=()
for target in "${targets[@]}"; do
  [ -x "$build/bin/${target}_fuzz" ] || { echo "no fuzz target $target" >&2; exit 2; }
  run_target "$target" &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}" dir="$scratch/${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  last="$(grep -E '^#[0-9]+' "$dir/log" | tail -1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  corp="$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")"
  verdict=ok
  if [ "$status" -ne 0 ] || grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: ' "$dir/log" ||
     [ -n "$(ls -A "$dir/artifacts")" ]; then
    verdict=FAILED
    failed=1
  fi
  printf '%-12s %-6s execs=%s exec/s=%s cov=%s ft=%s corpus=%s new=%s peak_rss_mb=%s\n' "$target" "$verdict" \
    "$(final_stat "$dir" number_of_executed_units)" "$(final_stat "$dir" average_exec_per_sec)" \
    "${cov:-?}" "${ft:-?}" "${corp:-?}" "$(final_stat "$dir" new_units_added)" "$(final_stat "$dir" peak_rss_mb)"
  if [ "$verdict" = FAILED ]; then
    grep -E 'ERROR|runtime error|fuzz:|SUMMARY|Test unit written' "$dir/log" | head -20 | sed 's/^/    /'
    for artifact in "$dir"/artifacts/*; do
      [ -f "$artifact" ] && echo "    input $(basename "$artifact") (base64): $(head -c 4096 "$artifact" | base64 -w0)"
    done
  fi
done

if [ "$failed" -ne 0 ]; then
  keep=1
  echo "fuzzing found faults; logs and inputs are in $scratch" >&2
  exit 1
fi
