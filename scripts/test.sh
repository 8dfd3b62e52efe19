#!/usr/bin/env bash
# Installs what is missing, builds Halvern and runs the whole test suite through CTest: a Release
# build, a build without the window and its tests, the same suite under AddressSanitizer +
# UndefinedBehaviorSanitizer, the engine, packet, settings, statistics, window and options dialog tests under
# ThreadSanitizer, and each fuzz target for a short run.
# The closing summary counts what ran, from CTest's own JUnit results and the fuzz runs' verdicts.
# HALVERN_TEST_JOBS sets CTest's parallelism (default: the number of processors);
# HALVERN_QUICK_TESTS=1 runs the Release stage only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="${HALVERN_TEST_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "HALVERN_TEST_JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen

results="$(mktemp -d "${TMPDIR:-/tmp}/halvern-test-results-XXXXXX")"
trap 'rm -rf "$results"' EXIT

stage() { printf '\n== %s\n' "$*"; }

# One summary line per stage that ran: "name passed failed skipped".
summary=()
total_passed=0 total_failed=0 total_skipped=0
record() {
  summary+=("$(printf '%-40s %6d passed %6d failed %6d skipped' "$1" "$2" "$3" "$4")")
  total_passed=$((total_passed + $2)) total_failed=$((total_failed + $3)) total_skipped=$((total_skipped + $4))
}
print_summary() {
  printf '\nsummary (from the results of what ran):\n'
  local line
  for line in "${summary[@]}"; do
    printf '  %s\n' "$line"
  done
  printf '  %-40s %6d passed %6d failed %6d skipped\n' "total" "$total_passed" "$total_failed" "$total_skipped"
}
# Ends the script after a failed stage, with the summary of everything that ran up to it.
fail() {
  print_summary
  printf '\nFAILED: %s\n' "$1" >&2
  exit 1
}

# The counts of a CTest JUnit file: its testsuite element's tests, failures, skipped and disabled.
junit_attribute() { sed -n "s/^[[:space:]]*$2=\"\([0-9]*\)\".*/\1/p" "$1" | head -1; }
# ctest_stage NAME BUILD_DIR [CTEST ARGS...]: runs CTest there and records what its results say.
ctest_stage() {
  local name="$1" dir="$2" junit="$results/$(tr -c 'A-Za-z0-9\n' _ <<<"$1").xml" status=0
  shift 2
  (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --output-junit "$junit" "$@") || status=$?
  if [ ! -s "$junit" ]; then
    record "$name" 0 0 0
    fail "$name: ctest wrote no results (status $status)"
  fi
  local tests failures skipped disabled
  tests="$(junit_attribute "$junit" tests)" failures="$(junit_attribute "$junit" failures)"
  skipped="$(junit_attribute "$junit" skipped)" disabled="$(junit_attribute "$junit" disabled)"
  record "$name" $((tests - failures - skipped - disabled)) "$failures" $((skipped + disabled))
  if [ "$status" -ne 0 ] || [ "$failures" -ne 0 ] || [ "$tests" -eq 0 ]; then
    fail "$name: ctest status $status, $failures of $tests tests failed"
  fi
}
build_stage() {
  local name="$1"
  shift
  bash "$root/scripts/build.sh" "$@" || { record "$name" 0 1 0; fail "$name: the build failed"; }
}

stage "Release build and tests"
build_stage "Release build" build
ctest_stage "Release" "$root/build" --timeout 300

if [ "${HALVERN_QUICK_TESTS:-}" = 1 ]; then
  print_summary
  exit 0
fi

stage "Build without the window: the libraries, plug-ins and their tests"
build_stage "Build without the window" build-nogui -DHALVERN_BUILD_GUI=OFF
ctest_stage "Without the window" "$root/build-nogui" --timeout 300

stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
build_stage "AddressSanitizer build" build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVERN_SANITIZE=address,undefined
ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp" \
  ctest_stage "AddressSanitizer + UBSan" "$root/build-asan" --timeout 600 -LE '^soak$'

stage "ThreadSanitizer build: engine, row store, temporary store, name lookup, settings, window and options dialog tests"
build_stage "ThreadSanitizer build" build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVERN_SANITIZE=thread
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
  ctest_stage "ThreadSanitizer" "$root/build-tsan" --timeout 600 -L '^(app|capture|options|packet|settings|stats|ui)$'

stage "Fuzz targets, each from its seed corpus (FUZZ_SECONDS, default 60; 0 replays the seeds only)"
fuzz_status=0
bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}" | tee "$results/fuzz.log" || fuzz_status=$?
# fuzz.sh prints one "TARGET ok|FAILED ..." line per target that ran.
fuzz_ok="$(grep -cE '^[A-Za-z0-9_]+ +ok ' "$results/fuzz.log" || true)"
fuzz_failed="$(grep -cE '^[A-Za-z0-9_]+ +FAILED ' "$results/fuzz.log" || true)"
record "Fuzz targets" "$fuzz_ok" "$fuzz_failed" 0
if [ "$fuzz_status" -ne 0 ] || [ "$fuzz_failed" -ne 0 ] || [ "$fuzz_ok" -eq 0 ]; then
  fail "fuzz targets: status $fuzz_status, $fuzz_failed failed, $fuzz_ok ran clean"
fi

print_summary
