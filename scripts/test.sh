#!/usr/bin/env bash
# Installs the dependencies, builds and runs the whole test suite.
# QV_SANITIZE=1 runs it in an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build
[ "${QV_SANITIZE:-0}" = "1" ] && build=build-asan
bash scripts/build.sh "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
