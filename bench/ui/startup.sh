#!/usr/bin/env bash
# Startup benchmark of the game window: process start to the first frame of the title screen, and
# peak memory (max RSS), beside a bare Qt Widgets window linking the same Qt modules that draws one line
# of Chinese text in the game's font (the fair floor: loading that font is most of a start), in one run.
# Usage: bench/ui/startup.sh [build-dir]   (default build/release; offscreen unless QT_QPA_PLATFORM is set)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
runs=${RUNS:-20}

./scripts/deps.sh bench
if [ ! -d "$build" ]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target qingfeng qf_bare_window >/dev/null

game="$build/app/qingfeng"
bare="$build/bench/ui/qf_bare_window"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
data=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$data" "$out"' EXIT
# A fresh data directory and no keyring: the game starts as it does on a player's first run.
game_cmd="$game --exit-after-first-frame --data-dir $data"

echo "== one run each (the programs' own clocks)"
$game_cmd 2>/dev/null | grep "first frame"
$bare 2>/dev/null | grep "first frame"

echo "== wall time from exec to exit after the first frame (hyperfine, $runs runs)"
hyperfine --style basic --warmup 3 --runs "$runs" --export-csv "$out/time.csv" \
  -n game "$game_cmd" -n bare "$bare" 2>&1 | grep -v '^ *$'

# The ratio from runs taken in turns, game then bare, each pair's own ratio: on a shared machine the
# load drifts between hyperfine's two blocks of runs, but hardly within one pair.
wall_us() {
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>&1
  echo $(( ${EPOCHREALTIME/./} - start ))
}
for ((i = 0; i < runs; i++)); do
  echo "$(wall_us $game_cmd) $(wall_us $bare)"
done >"$out/pairs"
pair_ratio=$(awk '{print $1 / $2}' "$out/pairs" | sort -g | awk '{v[NR] = $1} END {printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')

# Peak memory: the median of several runs of /usr/bin/time's maximum resident set size.
peak() {
  local i
  for i in 1 2 3 4 5 6 7; do
    /usr/bin/time -o "$out/peak" -f "%M" "$@" >/dev/null 2>&1
    tail -n 1 "$out/peak"
  done | sort -n | sed -n 4p
}
game_kb=$(peak $game_cmd)
bare_kb=$(peak $bare)

# For the record: the game two seconds in, its audio system open and the music playing (not part
# of the ratio, which compares the programs up to their first frame).
/usr/bin/time -o "$out/running" -f "%M" timeout -s INT 2 $game_cmd >/dev/null 2>&1 || true
running_kb=$(tail -n 1 "$out/running")

# The median (column 4 of hyperfine's CSV) rather than the mean: a busy machine's stray slow runs
# would otherwise decide the ratio.
game_ms=$(awk -F, '$1=="game" {printf "%.1f", $4*1000}' "$out/time.csv")
bare_ms=$(awk -F, '$1=="bare" {printf "%.1f", $4*1000}' "$out/time.csv")
awk -v gm="$game_ms" -v bm="$bare_ms" -v gk="$game_kb" -v bk="$bare_kb" -v rk="$running_kb" -v pr="$pair_ratio" 'BEGIN {
  tr = pr; mr = gk / bk
  printf "\n%-8s %12s %14s\n", "", "median time", "max RSS"
  printf "%-8s %9.1f ms %11.1f MB\n", "game", gm, gk / 1024
  printf "%-8s %9.1f ms %11.1f MB\n", "bare", bm, bk / 1024
  printf "%-8s %11.2fx %13.2fx   (time: median of the ratios of runs taken in turns; target: at most 1.20x each)\n", "ratio", tr, mr
  printf "%-8s %11.2fx                (the two medians above, for the record)\n", "", gm / bm
  if (rk > 0) printf "game after 2 s with its audio open: %.1f MB max RSS\n", rk / 1024
  if (tr > 1.2 || mr > 1.2) { print "startup.sh: over the target"; exit 1 }
}'
