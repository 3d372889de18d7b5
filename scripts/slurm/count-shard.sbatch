#!/usr/bin/env bash
# One task of the job array: counts shard I of N of the input into the partial tally
# OUT_DIR/shard-I.part, I being the task's array index. N comes as an argument, not from
# the array's size, so that one shard can be run again in an array of its own.
# Arguments: OUT_DIR N [COUNT_OPTION]... -- FILE...
# Environment: QUORVANE_COUNT (the program; default from PATH).
#SBATCH --job-name=quorvane-shard
#SBATCH --ntasks=1
set -euo pipefail
out_dir=$1
shards=$2
shift 2
count=${QUORVANE_COUNT:-quorvane-count}
shard=${SLURM_ARRAY_TASK_ID:?count-shard.sbatch runs as a task of a job array}
# Decimal, whatever leading zeros they came with.
shards=$((10#$shards))
shard=$((10#$shard))
partial=$out_dir/shard-$shard.part
# As many threads as the task was given CPUs (sbatch --cpus-per-task), and a memory budget
# from what it was given (--mem or --mem-per-cpu): the node's free memory, the count's own
# default, is not the task's, and the scheduler kills a task past its share. Slurm gives
# megabytes; seven eighths leave room for what the budget does not count. The partial
# appears only once whole, so a shard that fails leaves none behind.
budget=()
memory=${SLURM_MEM_PER_NODE:-$((${SLURM_MEM_PER_CPU:-0} * ${SLURM_CPUS_PER_TASK:-1}))}
if [ "$memory" -gt 0 ]; then budget=(--memory "$((memory * 896))K"); fi
trap 'rm -f -- "$partial.new"' EXIT
"$count" --quiet --threads "${SLURM_CPUS_PER_TASK:-1}" "${budget[@]}" --shard "$shard/$shards" \
  --partial "$partial.new" "$@"
mv -- "$partial.new" "$partial"
