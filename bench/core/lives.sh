#!/usr/bin/env bash
# A thousand whole lives of the simulator on one core (passive, hiring everyone, hiring and upgrading),
# then the passive thousand on every core beside its one-core figure of the same run.
# Usage: bench/core/lives.sh [path/to/qingfeng-sim] [core]
set -euo pipefail
cd "$(dirname "$0")/../.."
sim=${1:-build/release/tools/sim/qingfeng-sim}
core=${2:-0}
[[ -x $sim ]] || { echo "no simulator at $sim (build the release preset first)" >&2; exit 1; }
for flags in "" "--hire-all" "--hire-all --upgrade"; do
  cmd="taskset -c $core $sim --lives 1000 --seed 3 --jobs 1 $flags"
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs 5 --output=null -n "1000 lives ${flags:-passive}, one core" "$cmd"
  else
    echo "1000 lives ${flags:-passive}, one core:"
    /usr/bin/time -f "  %e s, %M kB peak" $cmd >/dev/null
  fi
done
cores=$(nproc)
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 --output=null \
    -n "1000 lives passive, one core" "taskset -c $core $sim --lives 1000 --seed 3 --jobs 1" \
    -n "1000 lives passive, $cores cores" "$sim --lives 1000 --seed 3"
else
  echo "1000 lives passive, $cores cores:"
  /usr/bin/time -f "  %e s, %M kB peak" "$sim" --lives 1000 --seed 3 >/dev/null
fi
