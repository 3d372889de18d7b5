#!/usr/bin/env bash
# Counts FILEs on a Slurm cluster: a job array whose tasks each count one shard, then a
# merge that runs once every task has succeeded. What a run was submitted with is kept in
# its folder, so that failed shards, or the merge alone, can be submitted again. Every
# value is checked before anything is submitted. `submit.sh --help` tells how to use it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() {
  cat <<'USAGE'
Usage: submit.sh [OPTION]... FILE... [-- COUNT_OPTION...]
       submit.sh --rerun OUT [REQUEST]... I...
       submit.sh --merge-only OUT [REQUEST]...
Submits a job array counting the FILEs in N shards and a merge of their partial tallies
into OUT/merged.part and the lines OUT/lines.txt, run once every shard has succeeded.

  --shards N              tasks in the array (default 8)
  --out DIR               where the partials, merged.part and lines.txt go (default:
                          quorvane-count-DATE-TIME here); every node must see it
  COUNT_OPTION            quorvane-count's options, each word kept as it stands:
                          --delimiters and --encoding go to every shard, -n, --order,
                          --all and --format to the lines of the merge
  --rerun OUT I...        the shards I of the run in OUT again, as it was submitted,
                          then its merge
  --merge-only OUT        the merge of the run in OUT again
REQUEST, what each job asks the scheduler for (the cluster's defaults otherwise):
  --mem SIZE              a shard's memory, as sbatch takes it (4000, 8G)
  --time TIME             a shard's time limit (30, 1:30:00, 2-0)
  --cpus-per-task N       a shard's CPUs, as many as it counts on
  --partition NAME        the partition of both
  --merge-mem SIZE, --merge-time TIME   the merge's memory and time limit
Given with --rerun or --merge-only, a request replaces the run's for that submission.
Environment: QUORVANE_COUNT, the program (default: quorvane-count from PATH); other
sbatch options through its SBATCH_* variables, e.g. SBATCH_ACCOUNT.
USAGE
}

fail() {
  echo "submit.sh: $1" >&2
  exit "${2:-2}"
}

# Sets the variable NAME to TEXT read as a whole number from 1 on, in decimal: leading
# zeros do not make it octal.
read_count() {
  local name=$1 option=$2 text=$3
  [[ $text =~ ^0*([1-9][0-9]{0,8})$ ]] || fail "$option needs a whole number from 1 on, not '$text'"
  printf -v "$name" '%s' "${BASH_REMATCH[1]}"
}

# The scheduler requests by option: --mem, --time, --cpus-per-task and --partition for
# each shard, --merge-mem, --merge-time and --partition for the merge.
declare -A requests=()

is_request() {
  case $1 in --mem | --time | --cpus-per-task | --partition | --merge-mem | --merge-time) return 0 ;; esac
  return 1
}

# Takes the request OPTION VALUE; fails on a value sbatch would refuse.
read_request() {
  local option=$1 value=$2
  case $option in
    --mem | --merge-mem)
      [[ $value =~ ^0*([0-9]+[KMGT]?)$ ]] || fail "$option needs a size such as 4000 or 8G, not '$value'"
      value=${BASH_REMATCH[1]} ;;
    --time | --merge-time)
      [[ $value =~ ^([0-9]+-)?[0-9]+(:[0-9]+){0,2}$|^(UNLIMITED|INFINITE)$ ]] ||
        fail "$option needs a time such as 30, 1:30:00 or 2-0, not '$value'" ;;
    --cpus-per-task) read_count value "$option" "$value" ;;
    --partition) [[ $value =~ ^[^[:space:]]+$ ]] || fail "--partition needs a name, not '$value'" ;;
  esac
  requests[$option]=$value
}

# Reads a run's arguments: options, FILEs, and the count's options after --.
shards=8
out_dir=''
files=()
count_words=()
read_run() {
  while [ $# -gt 0 ]; do
    if is_request "$1"; then
      [ $# -ge 2 ] || fail "$1 needs a value"
      read_request "$1" "$2"
      shift 2
      continue
    fi
    case $1 in
      -h | --help) usage; exit 0 ;;
      --shards) [ $# -ge 2 ] || fail "--shards needs a value"; read_count shards --shards "$2"; shift 2 ;;
      --out) [ $# -ge 2 ] || fail "--out needs a folder"; out_dir=$2; shift 2 ;;
      --) shift; count_words=("$@"); return ;;
      -?*) fail "unknown option $1 (quorvane-count's options go after --)" ;;
      *) files+=("$1"); shift ;;
    esac
  done
}

# Splits the count's options into those that shape the partial tallies, given to every
# shard, and those that shape the printed lines, given to the merge. The scripts choose
# --threads, --shard, --partial, --merge and --quiet themselves.
shard_options=()
print_options=()
route_count_options() {
  while [ $# -gt 0 ]; do
    case $1 in
      --delimiters | --encoding | -n | --order | --format)
        [ $# -ge 2 ] || fail "$1 needs a value"
        case $1 in
          --delimiters | --encoding) shard_options+=("$1" "$2") ;;
          *) print_options+=("$1" "$2") ;;
        esac
        shift 2 ;;
      --delimiters=* | --encoding=*) shard_options+=("$1"); shift ;;
      -n?* | --order=* | --format=* | --all) print_options+=("$1"); shift ;;
      *) fail "'$1' is no count option for a Slurm run: --delimiters and --encoding go to the shards, -n, --order, --all and --format to lines.txt" ;;
    esac
  done
}

# The run's folder keeps what the run was submitted with, as NUL-separated words: the
# program, then the run's arguments with decimal counts and absolute FILE names.
mode=run
case ${1-} in
  --rerun | --merge-only)
    mode=${1#--}
    [ $# -ge 2 ] || fail "$1 needs the folder of a run"
    out_dir=$(realpath -- "$2")
    shift 2
    [ -f "$out_dir/submit.args" ] || fail "$out_dir holds no run of submit.sh (no submit.args)"
    mapfile -d '' -t stored < "$out_dir/submit.args"
    QUORVANE_COUNT=${stored[0]}
    read_run "${stored[@]:1}"
    ;;
  *)
    read_run "$@"
    set --
    if [ ${#files[@]} -eq 0 ]; then
      { usage | head -n 3; echo "Try 'submit.sh --help' for more information."; } >&2
      exit 2
    fi
    out_dir=${out_dir:-quorvane-count-$(date +%Y%m%d-%H%M%S)}
    [ ! -f "$out_dir/submit.args" ] ||
      fail "$out_dir holds a run already: submit.sh --rerun or --merge-only submits its jobs again"
    ;;
esac

# After --rerun OUT or --merge-only OUT: requests, and for a rerun the shards to run.
shards_to_run=()
while [ $# -gt 0 ]; do
  if is_request "$1"; then
    [ $# -ge 2 ] || fail "$1 needs a value"
    read_request "$1" "$2"
    shift 2
  elif [ "$mode" = rerun ] && [[ $1 != -* ]]; then
    read_count shard "shard" "$1"
    [ "$shard" -le "$shards" ] || fail "shard $1 is not one of the run's 1 to $shards"
    shards_to_run+=("$shard")
    shift
  else
    fail "'$1' is not taken after --$mode OUT"
  fi
done
case $mode in
  run) array_indices=1-$shards ;;
  rerun)
    [ ${#shards_to_run[@]} -gt 0 ] || fail "--rerun needs the shards to run again"
    array_indices=$(printf '%s\n' "${shards_to_run[@]}" | sort -nu | paste -sd,) ;;
esac

route_count_options "${count_words[@]}"
count=$(command -v -- "${QUORVANE_COUNT:-quorvane-count}") ||
  fail "no program ${QUORVANE_COUNT:-quorvane-count}: set QUORVANE_COUNT to quorvane-count's path" 1
count=$(realpath -- "$count")
if [ "$mode" != merge-only ]; then
  unreadable=0
  for file in "${files[@]}"; do
    [ -f "$file" ] && [ -r "$file" ] || { echo "submit.sh: $file: no readable file" >&2; unreadable=1; }
  done
  [ "$unreadable" -eq 0 ] || exit 1
fi
# The count's options as the shards and the merge will be given them, tried on an empty text.
check=$(mktemp -d)
trap 'rm -rf -- "$check"' EXIT
: > "$check/empty.txt"
"$count" --quiet "${shard_options[@]}" --partial "$check/empty.part" -- "$check/empty.txt" ||
  fail "$count refuses the shards' count options"
"$count" --quiet --merge "${print_options[@]}" -- "$check/empty.part" > /dev/null ||
  fail "$count refuses the count options of lines.txt"

mkdir -p -- "$out_dir"
out_dir=$(realpath -- "$out_dir")
if [ "$mode" = run ]; then
  for ((i = 0; i < ${#files[@]}; i++)); do files[i]=$(realpath -- "${files[i]}"); done
  run_args=(--shards "$shards")
  for option in "${!requests[@]}"; do run_args+=("$option" "${requests[$option]}"); done
  printf '%s\0' "$count" "${run_args[@]}" "${files[@]}" -- "${count_words[@]}" > "$out_dir/submit.args.new"
fi

shard_requests=()
merge_requests=()
for option in --mem --time --cpus-per-task --partition; do
  [ -z "${requests[$option]-}" ] || shard_requests+=("$option=${requests[$option]}")
done
for option in --merge-mem --merge-time --partition; do
  [ -z "${requests[$option]-}" ] || merge_requests+=("${option/#--merge-/--}=${requests[$option]}")
done
export QUORVANE_COUNT=$count

after_array=()
if [ "$mode" != merge-only ]; then
  array=$(sbatch --parsable --array="$array_indices" --output="$out_dir/shard-%a.log" "${shard_requests[@]}" \
    "$here/count-shard.sbatch" "$out_dir" "$shards" "${shard_options[@]}" -- "${files[@]}")
  array=${array%%;*}
  [ "$mode" != run ] || mv -- "$out_dir/submit.args.new" "$out_dir/submit.args"
  after_array=("--dependency=afterok:$array" --kill-on-invalid-dep=yes)
fi
merge=$(sbatch --parsable "${after_array[@]}" --output="$out_dir/merge.log" "${merge_requests[@]}" \
  "$here/merge.sbatch" "$out_dir" "$shards" "${print_options[@]}")
merge=${merge%%;*}

case $mode in
  run) echo "array job $array ($shards shards), merge job $merge" ;;
  rerun) echo "array job $array (shards $array_indices of $shards), merge job $merge" ;;
  merge-only) echo "merge job $merge" ;;
esac
echo "result: $out_dir/lines.txt (merged partial tally: $out_dir/merged.part)"
echo "should shards fail: $here/submit.sh --rerun $out_dir I...; the merge alone: --merge-only $out_dir"
