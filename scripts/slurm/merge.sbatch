#!/usr/bin/env bash
# The merge after the array: the N shards' partial tallies into merged.part, and its lines,
# printed with the options given, into lines.txt. Both appear only once whole; a merge
# that fails leaves those of an earlier one as they were.
# Arguments: OUT_DIR N [PRINT_OPTION]...   Environment: QUORVANE_COUNT.
#SBATCH --job-name=quorvane-merge
#SBATCH --ntasks=1
set -euo pipefail
out_dir=$1
shards=$((10#$2))
shift 2
count=${QUORVANE_COUNT:-quorvane-count}

partials=()
missing=()
for ((i = 1; i <= shards; i++)); do
  partials+=("$out_dir/shard-$i.part")
  [ -f "$out_dir/shard-$i.part" ] || missing+=("$i")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "merge: no partial tally from shard ${missing[*]} of $shards; rerun with submit.sh --rerun $out_dir ${missing[*]}" >&2
  exit 1
fi

# A merge holds every input open at once, besides a few descriptors of its own. Beyond the
# hard limit, groups are merged into intermediate partials first, level by level.
ulimit -S -n "$(ulimit -H -n)"
own_descriptors=16
fan_in=$(($(ulimit -n) - own_descriptors))
if [ "$fan_in" -lt 2 ]; then
  echo "merge: the limit of $(ulimit -n) open files leaves too few for merging" >&2
  exit 1
fi
levels=$(mktemp -d "$out_dir/merge-levels.XXXXXX")
trap 'rm -rf -- "$levels" "$out_dir/merged.part.new" "$out_dir/lines.txt.new"' EXIT
level=0
while [ ${#partials[@]} -gt "$fan_in" ]; do
  level=$((level + 1))
  mkdir -p -- "$levels/$level"
  merged=()
  for ((first = 0; first < ${#partials[@]}; first += fan_in)); do
    group=("${partials[@]:first:fan_in}")
    merged+=("$levels/$level/$((first / fan_in + 1)).part")
    "$count" --quiet --merge --partial "${merged[-1]}" -- "${group[@]}"
  done
  echo "merge: level $level merged ${#partials[@]} partials into ${#merged[@]}, at most $fan_in at a time"
  [ "$level" -eq 1 ] || rm -rf -- "$levels/$((level - 1))"
  partials=("${merged[@]}")
done

# Lines by count are ordered within a budget, as a shard counts: the task's memory, seven
# eighths of Slurm's megabytes, not the node's free memory.
budget=()
memory=${SLURM_MEM_PER_NODE:-$((${SLURM_MEM_PER_CPU:-0} * ${SLURM_CPUS_PER_TASK:-1}))}
if [ "$memory" -gt 0 ]; then budget=(--memory "$((memory * 896))K"); fi
"$count" --quiet --merge --partial "$out_dir/merged.part.new" -- "${partials[@]}"
"$count" --quiet "${budget[@]}" --merge "$@" -- "$out_dir/merged.part.new" > "$out_dir/lines.txt.new"
mv -- "$out_dir/merged.part.new" "$out_dir/merged.part"
mv -- "$out_dir/lines.txt.new" "$out_dir/lines.txt"
echo "merge: ${shards} partials merged into $out_dir/merged.part and $out_dir/lines.txt"
