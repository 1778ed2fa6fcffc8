#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite.
# QV_SANITIZE=1 runs it in an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan).
# QV_TSAN=1 runs the tests labelled "tsan" (those with jobs on several threads) in a
# ThreadSanitizer build (build-tsan); a race in any program they start fails the run.
# Either sanitizer build makes only the programs its tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build
select=()
if [ "${QV_SANITIZE:-0}" = "1" ]; then
  build=build-asan
  export QV_TARGET=test_programs
elif [ "${QV_TSAN:-0}" = "1" ]; then
  build=build-tsan
  export QV_TARGET=tsan_test_programs
  select=(-L tsan)
  reports=$PWD/$build/tsan-reports
  rm -rf "$reports" && mkdir -p "$reports"
  export TSAN_OPTIONS="log_path=$reports/report suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1"
fi
bash scripts/build.sh "$build"
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 "${select[@]}" || status=$?
if [ -n "${reports:-}" ] && [ -n "$(ls -A "$reports")" ]; then
  cat "$reports"/*
  echo "ThreadSanitizer reported the races above" >&2
  status=1
fi
exit "$status"
