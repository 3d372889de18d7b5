#!/bin/bash
# The memory budget of quorvane-count on a gigabyte of prose: the time and peak resident
# size of `-n 4 --all` unbounded and with --memory 4G (whose lines must be the same), then
# eight shards of it at once, each with --memory 2G, which must all finish.
# Usage: bench/memory_budget.sh BUILD_DIR [MEGABYTES [BUDGET [SHARD_BUDGET]]]
# (a machine with less free memory than the unbounded count takes can try a smaller text)
set -euo pipefail
build=${1:?usage: memory_budget.sh BUILD_DIR [MEGABYTES [BUDGET [SHARD_BUDGET]]]}
megabytes=${2:-1024}
budget=${3:-4G}
shardBudget=${4:-2G}
work=$(mktemp -d "${TMPDIR:-/tmp}/memory_budget.XXXXXX")
trap 'rm -rf "$work"' EXIT
count="$build/count/quorvane-count"
"$build/bench/write_prose" "$megabytes" 7 "$work/prose.txt" > /dev/null

# Prints "LABEL: S s, peak G GB" for the command after the label.
measure() {
  local label=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@"
  read -r seconds kilobytes < "$work/time"
  echo "$label: $seconds s, peak $(echo "scale=2; $kilobytes / 1048576" | bc) GB"
}

# A budget past any need: the whole count in memory on every core.
measure "unbounded -n 4 --all" "$count" --memory 1T -n 4 --all -o "$work/unbounded.txt" "$work/prose.txt"
measure "--memory $budget -n 4 --all" "$count" --memory "$budget" --temp-dir "$work" -n 4 --all -o "$work/bounded.txt" \
  "$work/prose.txt"
cmp -s "$work/unbounded.txt" "$work/bounded.txt" && echo "lines: equal" || echo "lines: DIFFERENT"
rm -f "$work/unbounded.txt" "$work/bounded.txt"

pids=()
for i in 1 2 3 4 5 6 7 8; do
  measure "shard $i/8 --memory $shardBudget" "$count" --shard "$i/8" --memory "$shardBudget" --temp-dir "$work" \
    --partial "$work/shard$i.part" "$work/prose.txt" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
echo "eight shards at once: $((8 - failed)) of 8 finished"
