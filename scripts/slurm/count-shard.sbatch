#!/usr/bin/env bash
# One task of the job array: counts shard I of N of the input into a partial tally.
# Arguments: OUT_DIR FILE...   Environment: QUORVANE_COUNT (the program; default from PATH).
#SBATCH --job-name=quorvane-shard
#SBATCH --ntasks=1
set -euo pipefail
out_dir=$1
shift
count=${QUORVANE_COUNT:-quorvane-count}
# As many threads as the task was given CPUs (sbatch --cpus-per-task).
"$count" --quiet --threads "${SLURM_CPUS_PER_TASK:-1}" --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  --partial "$out_dir/shard-$SLURM_ARRAY_TASK_ID.part" -- "$@"
