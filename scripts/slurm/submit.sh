#!/usr/bin/env bash
# Counts FILEs on a Slurm cluster: a job array whose tasks each count one shard, then a
# merge that runs once every task has succeeded. Prints the job ids and where the result
# will be.
#
# Usage: submit.sh [--shards N] [--out DIR] [--options "OPTION..."] FILE...
#   --shards N    tasks in the array (default 8)
#   --out DIR     where the partials, merged.part and lines.txt go (default:
#                 quorvane-count-DATE-TIME in the current folder); it must be seen by every node
#   --options     quorvane-count's printing options for lines.txt (default "-n 2")
# Environment: QUORVANE_COUNT, the program (default: quorvane-count from PATH); any
# sbatch option through SBATCH_* variables, e.g. SBATCH_PARTITION.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
shards=8
out_dir=quorvane-count-$(date +%Y%m%d-%H%M%S)
options="-n 2"
while [ $# -gt 0 ]; do
  case $1 in
    --shards) shards=$2; shift 2 ;;
    --out) out_dir=$2; shift 2 ;;
    --options) options=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "submit.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: submit.sh [--shards N] [--out DIR] [--options \"OPTION...\"] FILE..." >&2
  exit 2
fi
case $shards in '' | *[!0-9]* | 0) echo "submit.sh: --shards needs a number from 1 on" >&2; exit 2 ;; esac

files=()
for file in "$@"; do files+=("$(realpath -- "$file")"); done
mkdir -p -- "$out_dir"
out_dir=$(realpath -- "$out_dir")
export QUORVANE_COUNT=${QUORVANE_COUNT:-$(command -v quorvane-count || echo quorvane-count)}

read -r -a printing <<< "$options"
array=$(sbatch --parsable --array="1-$shards" --output="$out_dir/shard-%a.log" \
  "$here/count-shard.sbatch" "$out_dir" "${files[@]}")
array=${array%%;*}
merge=$(sbatch --parsable --dependency="afterok:$array" --kill-on-invalid-dep=yes \
  --output="$out_dir/merge.log" "$here/merge.sbatch" "$out_dir" "$shards" "${printing[@]}")
merge=${merge%%;*}
echo "array job $array ($shards shards), merge job $merge"
echo "result: $out_dir/lines.txt (merged partial tally: $out_dir/merged.part)"
