#!/usr/bin/env bash
# Golden check of determinism: fixed seeded runs of qingfeng-sim compared with their stored output.
#
#   sim_golden.sh SIM GOLDEN_DIR           compare (exit 1 with a unified diff on any change)
#   sim_golden.sh SIM GOLDEN_DIR --update  write the current output as the new golden files
#
# Short runs keep their whole trace; whole lives keep the trace's line count and SHA-256 and every
# 1000th line plus the last, so a drift shows in readable lines while the files stay small.
# A change of the game's rules or draws is expected to change these files: regenerate them with
# --update (or `ctest -R qf_sim_golden` after `export QF_GOLDEN_UPDATE=1`) and commit the diff
# with the change that caused it. Any other change must leave them byte-identical.
set -uo pipefail

sim=${1:?usage: sim_golden.sh SIM GOLDEN_DIR [--update]}
golden=${2:?usage: sim_golden.sh SIM GOLDEN_DIR [--update]}
update=${3:-}
[ -n "${QF_GOLDEN_UPDATE:-}" ] && update=--update

# name|arguments (every run also writes --trace)
cases=(
  "setup|--days 0 --seed 11"
  "days-passive|--days 90 --seed 1"
  "days-hire-all|--days 90 --seed 2 --hire-all"
  "days-upgrade|--days 90 --seed 3 --upgrade"
  "days-hire-all-upgrade|--days 90 --seed 4 --hire-all --upgrade"
  "lives-passive|--lives 2 --seed 7"
  "lives-hire-all|--lives 2 --seed 8 --hire-all"
  "lives-upgrade|--lives 1 --seed 9 --upgrade"
  "lives-hire-all-upgrade|--lives 2 --seed 10 --hire-all --upgrade"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

for entry in "${cases[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  out="$work/$name.txt"
  # shellcheck disable=SC2086
  "$sim" $args --trace "$work/trace" >"$work/stdout"
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAIL $name: qingfeng-sim $args exited with $rc"
    failed=1
    continue
  fi
  {
    echo "# qingfeng-sim $args --trace"
    echo "## output"
    cat "$work/stdout"
    lines=$(wc -l <"$work/trace")
    if [[ $args == --days* ]]; then
      echo "## trace: $lines lines"
      cat "$work/trace"
    else
      echo "## trace: $lines lines, sha256 $(sha256sum "$work/trace" | cut -d' ' -f1); every 1000th line and the last"
      awk '{ last = $0; if (NR % 1000 == 0) print } END { if (NR % 1000) print last }' "$work/trace"
    fi
  } >"$out"
  if [ "$update" = --update ]; then
    cp "$out" "$golden/$name.txt"
    echo "wrote $golden/$name.txt"
  elif ! diff -u "$golden/$name.txt" "$out" >"$work/diff"; then
    echo "FAIL $name: output differs from $golden/$name.txt"
    head -n 60 "$work/diff"
    failed=1
  else
    echo "ok   $name"
  fi
done

exit $failed
