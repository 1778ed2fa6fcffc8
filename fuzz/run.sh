#!/usr/bin/env bash
# Runs every fuzz target over its seeds for a fixed time, several at once, and reports each
# target's executions; fails when any target finds a fault (its input is kept under
# BUILD-DIR/fuzz-run/crashes). Usage: fuzz/run.sh [seconds-per-target] [build-dir]
# Build first with fuzz/build.sh. FUZZ_JOBS sets how many run at once (default: the CPU count).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
build=${2:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}
run="$(realpath -m "$build")/fuzz-run"
rm -rf "$run/logs" "$run/tmp" "$run/crashes"
mkdir -p "$run/logs" "$run/crashes" "$run/tmp"
bash fuzz/seeds.sh "$build" "$run/seeds"

targets=()
for t in "$build"/fuzz/fuzz_*; do
  name=$(basename "$t")
  [ "$name" = fuzz_seeds ] || targets+=("${name#fuzz_}")
done

fuzz_one() {
  local name=$1
  mkdir -p "$run/corpus/$name" "$run/seeds/$name"
  local dict=()
  [ -f "fuzz/dict/$name.dict" ] && dict=(-dict="fuzz/dict/$name.dict")
  # Each target gets its own TMPDIR, so nothing a crashed run leaves stays behind.
  TMPDIR="$run/tmp" "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$run/crashes/$name-" "${dict[@]}" \
    "$run/corpus/$name" "$run/seeds/$name" >"$run/logs/$name.log" 2>&1
}

running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait || true
rm -rf "$run/tmp"

passed=0
failed=0
total=0
for name in "${targets[@]}"; do
  log="$run/logs/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  total=$((total + ${execs:-0}))
  if grep -qE '^(==[0-9]+==ERROR|SUMMARY: |fuzz property broken|.*runtime error:)' "$log" \
    || ! grep -q '^Done [0-9]* runs' "$log"; then
    failed=$((failed + 1))
    echo "fuzz_$name: FOUND A FAULT after ${execs:-?} executions (log: $log)"
    grep -m 5 -E 'ERROR|runtime error|fuzz property broken|Test unit written' "$log" | sed 's/^/  /'
  else
    passed=$((passed + 1))
    echo "fuzz_$name: $execs executions, no finding"
  fi
done
echo "executions in all: $total"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
