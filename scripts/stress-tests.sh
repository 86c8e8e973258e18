#!/usr/bin/env bash
# Runs the test suites as a busy two-core CI machine does: every test process pinned to two cores,
# thirty at once, round after round. Builds first (with every core); fails on any failed test.
# Usage: scripts/stress-tests.sh [ROUNDS]   (3 by default)
# STRESS_PRESETS (default "ci tsan"), STRESS_CORES (default 0,1) and STRESS_JOBS (default 30)
# change what runs and how tightly.
set -uo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-3}
presets=${STRESS_PRESETS:-ci tsan}
cores=${STRESS_CORES:-0,1}
jobs=${STRESS_JOBS:-30}
logdir=build/test-logs
mkdir -p "$logdir"
export QT_QPA_PLATFORM=offscreen
export QT_AUDIO_BACKEND=null

for preset in $presets; do
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$(nproc)"; } >"$logdir/stress-$preset-build.log" 2>&1; then
    echo "stress: $preset does not build (see $logdir/stress-$preset-build.log)"
    exit 1
  fi
done

bad_rounds=0
started=$(date +%s)
for round in $(seq 1 "$rounds"); do
  for preset in $presets; do
    log="$logdir/stress-$preset-$round.log"
    t0=$(date +%s)
    (cd "build/$preset" && taskset -c "$cores" ctest -j "$jobs" --timeout 900 --output-on-failure) >"$log" 2>&1
    rc=$?
    summary=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -n 1)
    echo "stress round $round/$rounds, $preset: ${summary:-no summary} ($(( $(date +%s) - t0 )) s)"
    if [ "$rc" -ne 0 ]; then
      bad_rounds=$((bad_rounds + 1))
      sed -n '/The following tests FAILED/,$p' "$log"
    fi
  done
done
echo "stress: $rounds round(s) of $presets on cores $cores with $jobs jobs in $(( $(date +%s) - started )) s;" \
  "$bad_rounds failed"
[ "$bad_rounds" -eq 0 ]
