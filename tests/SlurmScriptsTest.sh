#!/usr/bin/env bash
# The Slurm scripts without a cluster. A fake sbatch first in PATH records the words of each
# call, so the submissions, reruns and refusals of submit.sh are checked word for word; the
# batch scripts then run here as Slurm would start them: the calls recorded, and a merge of
# 100 partials under a limit of 64 open files.
# Usage: SlurmScriptsTest.sh QUORVANE_COUNT WRITE_PROSE
set -euo pipefail
count=$(realpath "$1")
write_prose=$2
scripts=$(cd "$(dirname "$0")/../scripts/slurm" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

mkdir "$work/bin" "$work/calls"
cat > "$work/bin/sbatch" <<'FAKE'
#!/usr/bin/env bash
# Records the program the job would run and its words, NUL-separated, as the next call, and
# answers as sbatch --parsable does: job ids 101, 102, ...
calls=$FAKE_SBATCH_CALLS
call=$(($(find "$calls" -type f | wc -l) + 1))
printf '%s\0' "QUORVANE_COUNT=$QUORVANE_COUNT" "$@" > "$calls/$call"
echo "$((100 + call));cluster"
FAKE
chmod +x "$work/bin/sbatch"
export PATH=$work/bin:$PATH FAKE_SBATCH_CALLS=$work/calls
unset QUORVANE_COUNT

# Runs submit.sh with the program under test; its output goes to $work/out and $work/err.
submit() {
  local status=0
  QUORVANE_COUNT=$count bash "$scripts/submit.sh" "$@" > "$work/out" 2> "$work/err" || status=$?
  return "$status"
}

# The words of recorded call NUMBER, shell-quoted, one call a line.
call_words() {
  local words
  mapfile -d '' -t words < "$work/calls/$1"
  printf '%q ' "${words[@]}"
}

# Checks that recorded call NUMBER holds exactly the words given.
expect_call() {
  local number=$1
  shift
  local expected
  expected=$(printf '%q ' "QUORVANE_COUNT=$count" "$@")
  if [ ! -f "$work/calls/$number" ]; then
    fail "no sbatch call $number; expected: $expected"
  elif [ "$(call_words "$number")" != "$expected" ]; then
    fail "sbatch call $number: $(call_words "$number")"$'\n'"  expected: $expected"
  fi
}

# Checks the number of recorded calls, then forgets them.
expect_calls() {
  local made
  made=$(find "$work/calls" -type f | wc -l)
  [ "$made" -eq "$1" ] || fail "$made sbatch calls where $1 were expected: $(cat "$work/err")"
  rm -f "$work/calls"/*
}

"$write_prose" 1 17 "$work/prose.txt"
head -c 20000 "$work/prose.txt" > "$work/a text.txt"
delimiters=" .,'\"? x"  # blanks and both quotes
run=$work/run

echo "== a run: the count options reach the shards and the merge word for word"
submit --shards 010 --out "$run" --mem 02G --time 1:30:00 --cpus-per-task 2 --partition short \
  --merge-mem 8G --merge-time 45 "$work/prose.txt" "$work/a text.txt" \
  -- -n 3 --order=count --delimiters "$delimiters" --all || fail "submit.sh failed: $(cat "$work/err")"
expect_call 1 --parsable --array=1-10 "--output=$run/shard-%a.log" --mem=2G --time=1:30:00 --cpus-per-task=2 \
  --partition=short "$scripts/count-shard.sbatch" "$run" 10 --delimiters "$delimiters" \
  -- "$work/prose.txt" "$work/a text.txt"
expect_call 2 --parsable --dependency=afterok:101 --kill-on-invalid-dep=yes "--output=$run/merge.log" --mem=8G \
  --time=45 --partition=short "$scripts/merge.sbatch" "$run" 10 -n 3 --order=count --all
grep -q '^array job 101 (10 shards), merge job 102$' "$work/out" || fail "submit.sh printed: $(cat "$work/out")"

# Runs recorded call NUMBER here as Slurm would: with the program it was given, each task
# of an array with its index.
run_recorded() {
  local words script_at array range tasks=()
  mapfile -d '' -t words < "$work/calls/$1"
  for ((script_at = 1; script_at < ${#words[@]}; script_at++)); do [[ ${words[script_at]} != *.sbatch ]] || break; done
  array=$(printf '%s\n' "${words[@]:1:script_at}" | sed -n 's/^--array=//p')
  if [ -z "$array" ]; then
    env "${words[0]}" bash "${words[@]:script_at}" > /dev/null || fail "recorded job $1 failed"
    return
  fi
  for range in ${array//,/ }; do mapfile -t -O ${#tasks[@]} tasks < <(seq "${range%-*}" "${range#*-}"); done
  for task in "${tasks[@]}"; do
    env "${words[0]}" SLURM_ARRAY_TASK_ID="$task" bash "${words[@]:script_at}" > /dev/null ||
      fail "task $task of recorded job $1 failed"
  done
}
run_recorded 1
run_recorded 2
"$count" --quiet -n 3 --order=count --delimiters "$delimiters" --all "$work/prose.txt" "$work/a text.txt" \
  > "$work/one.txt"
cmp -s "$work/one.txt" "$run/lines.txt" || fail "the recorded jobs' lines.txt differs from one count"
expect_calls 2

echo "== a rerun of shards, with a request replaced, and the merge alone"
mv "$run/shard-3.part" "$work/shard-3.part"
submit --rerun "$run" 07 3 --mem 4G 7 || fail "submit.sh --rerun failed: $(cat "$work/err")"
expect_call 1 --parsable --array=3,7 "--output=$run/shard-%a.log" --mem=4G --time=1:30:00 --cpus-per-task=2 \
  --partition=short "$scripts/count-shard.sbatch" "$run" 10 --delimiters "$delimiters" \
  -- "$work/prose.txt" "$work/a text.txt"
expect_call 2 --parsable --dependency=afterok:101 --kill-on-invalid-dep=yes "--output=$run/merge.log" --mem=8G \
  --time=45 --partition=short "$scripts/merge.sbatch" "$run" 10 -n 3 --order=count --all
grep -q '^array job 101 (shards 3,7 of 10), merge job 102$' "$work/out" || fail "submit.sh printed: $(cat "$work/out")"
run_recorded 1
cmp -s "$work/shard-3.part" "$run/shard-3.part" || fail "the rerun's shard 3 differs from the first run's"
expect_calls 2
submit --merge-only "$run" --merge-time 2:00:00 || fail "submit.sh --merge-only failed: $(cat "$work/err")"
expect_call 1 --parsable "--output=$run/merge.log" --mem=8G --time=2:00:00 --partition=short \
  "$scripts/merge.sbatch" "$run" 10 -n 3 --order=count --all
grep -q '^merge job 101$' "$work/out" || fail "submit.sh printed: $(cat "$work/out")"
expect_calls 1

echo "== what is refused before anything is submitted"
file=$work/prose.txt
refusals=(
  # status|message on standard error|submit.sh's arguments, separated by |
  "2|--shards needs a whole number from 1 on, not '0'|--shards|0|$file"
  "2|--shards needs a whole number from 1 on, not '08x'|--shards|08x|$file"
  "2|--shards needs a whole number from 1 on, not '12345678901'|--shards|12345678901|$file"
  "2|--mem needs a size such as 4000 or 8G, not '2GB'|--mem|2GB|$file"
  "2|--merge-time needs a time such as 30, 1:30:00 or 2-0, not '1h'|--merge-time|1h|$file"
  "2|--cpus-per-task needs a whole number from 1 on, not '0'|--cpus-per-task|0|$file"
  "2|--partition needs a name, not 'a b'|--partition|a b|$file"
  "2|unknown option --options|--options|-n 3|$file"
  "2|'--threads' is no count option for a Slurm run|$file|--|--threads|4"
  "2|'--shard' is no count option for a Slurm run|$file|--|--shard|1/2"
  "2|--delimiters needs a value|$file|--|--delimiters"
  "2|refuses the count options of lines.txt|$file|--|-n|5"
  "2|refuses the shards' count options|$file|--|--encoding|klingon"
  "1|$work/none.txt: no readable file|$file|$work/none.txt"
  "2|$run holds a run already|--out|$run|$file"
  "2|shard 11 is not one of the run's 1 to 10|--rerun|$run|3|11"
  "2|shard needs a whole number from 1 on, not '0'|--rerun|$run|0"
  "2|--rerun needs the shards to run again|--rerun|$run|--mem|1G"
  "2|$work holds no run of submit.sh|--merge-only|$work"
  "2|'3' is not taken after --merge-only OUT|--merge-only|$run|3"
  "2|Usage: submit.sh|--shards|4"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r -a fields <<< "$refusal"
  status=0
  submit "${fields[@]:2}" || status=$?
  [ "$status" -eq "${fields[0]}" ] || fail "submit.sh ${fields[*]:2}: exit status $status, not ${fields[0]}"
  grep -qF -- "${fields[1]}" "$work/err" || fail "submit.sh ${fields[*]:2} said: $(cat "$work/err")"
  expect_calls 0
done

echo "== the merge of 100 partials under a limit of 64 open files"
tree=$work/tree
mkdir "$tree"
# N given with a leading zero, which must not be read as octal 64.
seq 100 | SHARD_SCRIPT=$scripts/count-shard.sbatch QUORVANE_COUNT=$count TREE=$tree PROSE=$work/prose.txt \
  xargs -P 6 -I{} env SLURM_ARRAY_TASK_ID={} bash -c 'bash "$SHARD_SCRIPT" "$TREE" 0100 -- "$PROSE"' ||
  fail "a shard of 100 failed"
"$count" --quiet --partial "$work/whole.part" -- "$work/prose.txt"
"$count" --quiet --order count "$work/prose.txt" > "$work/whole.txt"
merge() {
  QUORVANE_COUNT=$count bash "$scripts/merge.sbatch" "$tree" 0100 --order count > "$work/out" 2> "$work/err"
}
(ulimit -n 64 && merge) || fail "the merge under ulimit -n 64 failed: $(cat "$work/err")"
grep -q '^merge: level 1 merged 100 partials into 3, at most 48 at a time$' "$work/out" ||
  fail "the merge under ulimit -n 64 made no tree: $(cat "$work/out")"
cmp -s "$work/whole.part" "$tree/merged.part" || fail "the tree's merged.part differs from the whole count's partial"
cmp -s "$work/whole.txt" "$tree/lines.txt" || fail "the tree's lines.txt differs from one count"
if [ "$(ulimit -H -n)" -gt 200 ]; then
  rm -f "$tree/merged.part"
  (ulimit -S -n 64 && merge) || fail "the merge under a soft limit of 64 failed: $(cat "$work/err")"
  ! grep -q 'level' "$work/out" || fail "the merge under a soft limit of 64 raised no limit: $(cat "$work/out")"
  cmp -s "$work/whole.part" "$tree/merged.part" || fail "merged.part differs from the whole count's partial"
fi
leftovers=$(find "$tree" -name '*.new' -o -name 'merge-levels.*')
[ -z "$leftovers" ] || fail "the merges left $leftovers"

echo "== the memory budget of a shard and of the lines by count is the task's memory, not the node's"
cat > "$work/bin/count-logged" <<'LOGGED'
#!/usr/bin/env bash
printf '%s\n' "$*" >> "$COUNT_LOG"
exec "$REAL_COUNT" "$@"
LOGGED
chmod +x "$work/bin/count-logged"
budgets=(
  # environment | the budget option the counts and the lines must be given
  "SLURM_MEM_PER_NODE=2|--memory 1792K"
  "SLURM_MEM_PER_CPU=1 SLURM_CPUS_PER_TASK=2|--memory 1792K"
  "SLURM_MEM_PER_NODE=0|"
)
for budget in "${budgets[@]}"; do
  IFS='|' read -r environment expected <<< "$budget"
  rm -rf "$work/budget" "$work/count.log" && mkdir "$work/budget"
  for shard in 1 2; do
    # shellcheck disable=SC2086
    env $environment SLURM_ARRAY_TASK_ID=$shard QUORVANE_COUNT=$work/bin/count-logged REAL_COUNT=$count \
      COUNT_LOG=$work/count.log bash "$scripts/count-shard.sbatch" "$work/budget" 2 -- "$work/prose.txt" ||
      fail "shard $shard under $environment failed"
  done
  # shellcheck disable=SC2086
  env $environment QUORVANE_COUNT=$work/bin/count-logged REAL_COUNT=$count COUNT_LOG=$work/count.log \
    bash "$scripts/merge.sbatch" "$work/budget" 2 --order count > /dev/null || fail "the merge under $environment failed"
  if [ -n "$expected" ]; then
    [ "$(grep -c -- '--shard\|--order' "$work/count.log")" -eq 3 ] &&
      [ "$(grep -cF -- "$expected" "$work/count.log")" -eq 3 ] ||
      fail "under $environment the counts ran: $(cat "$work/count.log")"
  else
    ! grep -q -- '--memory' "$work/count.log" || fail "under $environment the counts ran: $(cat "$work/count.log")"
  fi
  # A budget of under 2 MB splits each half megabyte into runs, and the lines by count too,
  # which must give what one count gives.
  cmp -s "$work/budget/merged.part" "$work/whole.part" ||
    fail "the shards under $environment merged into another partial than one count's"
  cmp -s "$work/budget/lines.txt" "$work/whole.txt" ||
    fail "the lines under $environment differ from one count's"
done

echo "== a failure leaves no partial, and the merge's earlier results as they were"
cp "$tree/shard-5.part" "$work/shard-5.part"
truncate -s 1000 "$tree/shard-5.part"
merge && fail "a merge of a damaged partial succeeded"
grep -q 'shard-5.part' "$work/err" || fail "the damaged partial's merge said: $(cat "$work/err")"
cmp -s "$work/whole.part" "$tree/merged.part" || fail "a failed merge changed merged.part"
cmp -s "$work/whole.txt" "$tree/lines.txt" || fail "a failed merge changed lines.txt"
rm "$tree/shard-5.part"
merge && fail "a merge without shard 5 succeeded"
grep -qF "no partial tally from shard 5 of 100; rerun with submit.sh --rerun $tree 5" "$work/err" ||
  fail "the merge without shard 5 said: $(cat "$work/err")"
SLURM_ARRAY_TASK_ID=5 QUORVANE_COUNT=$count bash "$scripts/count-shard.sbatch" "$tree" 100 -- "$work/none.txt" \
  2> "$work/err" && fail "a shard of a missing file succeeded"
leftovers=$(find "$tree" -name '*.new' -o -name 'shard-5.part' -o -name 'merge-levels.*')
[ -z "$leftovers" ] || fail "the failures left $leftovers"

if [ "$failures" -gt 0 ]; then
  echo "Slurm scripts: $failures checks FAILED" >&2
  exit 1
fi
echo "Slurm scripts: all passed"
