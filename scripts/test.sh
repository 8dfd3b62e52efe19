#!/usr/bin/env bash
# Installs what is missing, builds Halvern and runs the whole test suite through CTest: a Release
# build, the same suite under AddressSanitizer + UndefinedBehaviorSanitizer, the capture, row-store
# and timer tests under ThreadSanitizer, and each fuzz target for a short run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

stage() { printf '\n== %s\n' "$*"; }
# Every stage that gets here passed (set -e ends the script at the first failure).
passed=0
count_tests() { passed=$((passed + $(cd "$1" && ctest -N "${@:2}" | awk '/^Total Tests:/ {print $3}'))); }

stage "Release build and tests"
bash "$root/scripts/build.sh" build
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --timeout 300)
count_tests "$root/build"

if [ "${HALVERN_QUICK_TESTS:-}" = 1 ]; then
  exit 0
fi

stage "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
bash "$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVERN_SANITIZE=address,undefined
(cd "$root/build-asan" &&
  ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp" \
  ctest --output-on-failure --parallel "$jobs" --timeout 600 -LE '^soak$')
count_tests "$root/build-asan" -LE '^soak$'

stage "ThreadSanitizer build: engine, row store, temporary store and window timer tests"
bash "$root/scripts/build.sh" build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVERN_SANITIZE=thread
(cd "$root/build-tsan" &&
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
  ctest --output-on-failure --parallel "$jobs" --timeout 600 -L '^(capture|settings|ui)$')
count_tests "$root/build-tsan" -L '^(capture|settings|ui)$'

stage "Fuzz targets, each from its seed corpus (FUZZ_SECONDS, default 60; 0 replays the seeds only)"
bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}"
passed=$((passed + 4))  # the four fuzz targets

printf '\nsummary: %d passed, 0 failed\n' "$passed"
