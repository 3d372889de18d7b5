#!/usr/bin/env bash
# The merge after the array: the shards' partial tallies into merged.part, and its lines,
# printed with the options given, into lines.txt.
# Arguments: OUT_DIR SHARDS [OPTION]...   Environment: QUORVANE_COUNT.
#SBATCH --job-name=quorvane-merge
#SBATCH --ntasks=1
set -euo pipefail
out_dir=$1
shards=$2
shift 2
count=${QUORVANE_COUNT:-quorvane-count}
partials=()
for ((i = 1; i <= shards; i++)); do partials+=("$out_dir/shard-$i.part"); done
"$count" --quiet --merge --partial "$out_dir/merged.part" -- "${partials[@]}"
"$count" --quiet --merge "$@" -- "$out_dir/merged.part" > "$out_dir/lines.txt.new"
mv "$out_dir/lines.txt.new" "$out_dir/lines.txt"
