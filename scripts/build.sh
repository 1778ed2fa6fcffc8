#!/usr/bin/env bash
# Configures and builds the project. Usage: scripts/build.sh [build-dir] [extra cmake options]
# CI=true turns warnings into errors. QV_SANITIZE=1 builds with ASan + UBSan, QV_TSAN=1 with
# ThreadSanitizer. QV_TARGET=name builds that target instead of everything. Compiles go through
# ccache when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
opts=(-G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo})
[ "${CI:-}" = "true" ] && opts+=(-DQV_WERROR=ON)
[ "${QV_SANITIZE:-0}" = "1" ] && opts+=(-DQV_SANITIZE=ON)
[ "${QV_TSAN:-0}" = "1" ] && opts+=(-DQV_TSAN=ON)
# The sanitizers' own advice, and about half the compile time of a sanitizer build: -O1, with line
# tables enough for their reports.
if [ "${QV_SANITIZE:-0}${QV_TSAN:-0}" != "00" ]; then
  opts+=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
fi
if command -v ccache >/dev/null; then
  opts+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths are taken relative to the checkout, so a fresh clone in another folder reuses what an
  # earlier one compiled.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S . -B "$build" "${opts[@]}" "$@" >/dev/null
# The generators the build runs (artwork, help guide) hand work to Qt's thread pool, whose locks
# ThreadSanitizer cannot see; they are not what that build checks.
if [ "${QV_TSAN:-0}" = "1" ]; then
  TSAN_OPTIONS=report_bugs=0 cmake --build "$build" ${QV_TARGET:+--target "$QV_TARGET"}
else
  cmake --build "$build" ${QV_TARGET:+--target "$QV_TARGET"}
fi
