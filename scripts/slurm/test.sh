#!/usr/bin/env bash
# Tests the Slurm recipe on a one-node cluster started on this machine: munged, slurmctld
# and slurmd with a configuration in a temporary folder, listening on 127.0.0.1 only. An
# 8-task array over 50 MB of generated prose, with a delimiter text holding blanks and
# quotes, goes through submit.sh; one shard fails on purpose, so the merge is cancelled;
# then that shard is rerun with its merge, and last the merge alone is submitted again.
# The merged lists (all three lengths, both orders) must equal one quorvane-count run.
# Everything started here is stopped again, also when the test fails.
# Usage: scripts/slurm/test.sh [BUILD_FOLDER]   (default: build; run as root or with sudo)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
count=$build/count/quorvane-count
write_prose=$build/bench/write_prose
for program in "$count" "$write_prose"; do
  [ -x "$program" ] || { echo "slurm test: $program is missing; build first" >&2; exit 1; }
done

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
missing=()
for p in slurm-wlm munge; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d /tmp/quorvane-slurm.XXXXXX)
chmod 755 "$work"
daemons=()  # process ids of what this script started, in the order started
jobs_submitted=()

fail() {
  echo "slurm test: FAILED: $*" >&2
  exit 1
}

# Stops the jobs and the daemons, newest first, each with a bounded wait.
cleanup() {
  local status=$?
  trap - EXIT
  if [ ${#jobs_submitted[@]} -gt 0 ]; then
    SLURM_CONF=$work/slurm.conf timeout 10 scancel "${jobs_submitted[@]}" 2>/dev/null || true
  fi
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    local pid=${daemons[i]}
    "${sudo[@]}" kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    "${sudo[@]}" kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ]; then
    for log in "$work"/*.log "$work"/out/run/*.log; do
      [ -f "$log" ] && { echo "--- $log (last lines)" >&2; tail -n 20 "$log" >&2; }
    done
  fi
  "${sudo[@]}" rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# Waits up to SECONDS for COMMAND to succeed; fails with WHAT otherwise.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" > /dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "$what did not happen within $seconds s"
    sleep 0.5
  done
}

# A TCP port on 127.0.0.1 that nothing listens on: a connection to it is refused.
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
      echo "$port"
      return
    fi
  done
  fail "no free port found"
}

# munged with a fresh key and its socket in the temporary folder.
head -c 1024 /dev/urandom > "$work/munge.key"
chmod 400 "$work/munge.key"
"${sudo[@]}" chown root:root "$work/munge.key"
"${sudo[@]}" munged --foreground --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed" \
  > "$work/munged.out" 2>&1 &
daemons+=($!)
wait_for 20 "munged answering" munge -n -S "$work/munge.socket"

cpus=$(nproc)
memory=$(($(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 / 2))
mkdir -p "$work/state" "$work/spool" "$work/out"
chmod 777 "$work/out"
cat > "$work/slurm.conf" <<CONF
ClusterName=quorvane-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
CommunicationParameters=NoInAddrAny
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
MinJobAge=600
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf

"${sudo[@]}" slurmctld -D -c -f "$SLURM_CONF" > "$work/slurmctld.out" 2>&1 &
daemons+=($!)
wait_for 30 "slurmctld answering" scontrol ping
"${sudo[@]}" slurmd -D -N localhost -f "$SLURM_CONF" > "$work/slurmd.out" 2>&1 &
daemons+=($!)
node_idle() { sinfo -h -n localhost -o %t | grep -Eq '^(idle|mix|alloc)'; }
wait_for 60 "the node coming up" node_idle

"$write_prose" 50 4242 "$work/prose.txt"
# The program, but failing shard 3 of 8 while fail-shard-3 exists: the first try loses that
# shard, and its rerun must make up for it.
cat > "$work/flaky-count" <<FLAKY
#!/usr/bin/env bash
if [ -e "$work/fail-shard-3" ] && [[ " \$* " == *" --shard 3/8 "* ]]; then
  echo "flaky-count: shard 3 fails on purpose" >&2
  exit 1
fi
exec "$count" "\$@"
FLAKY
chmod 755 "$work/flaky-count"
touch "$work/fail-shard-3"
delimiters=" .,;:'\"?! "  # blanks and both quotes
options=(-n 3 --order count)
out=$work/out/run

# Submits through submit.sh, remembering the jobs for the cleanup; prints what it printed.
submit() {
  local submitted
  submitted=$(QUORVANE_COUNT=$work/flaky-count bash scripts/slurm/submit.sh "$@")
  echo "$submitted" >&2
  mapfile -t -O ${#jobs_submitted[@]} jobs_submitted < <(grep -o 'job [0-9]*' <<< "$submitted" | cut -d' ' -f2)
  echo "$submitted"
}

# Waits until the job ends, then prints its state.
job_end() {
  local job=$1 state deadline=$((SECONDS + 240))
  while :; do
    state=$(scontrol -o show job "$job" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' || true)
    case $state in
      COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY | PREEMPTED | BOOT_FAIL | DEADLINE)
        echo "$state"
        return ;;
    esac
    [ $SECONDS -lt $deadline ] || fail "job $job did not end within 240 s (state: ${state:-unknown})"
    sleep 1
  done
}

merge_job() { sed -n 's/.*merge job \([0-9]*\)$/\1/p' <<< "$1"; }

submitted=$(submit --shards 8 --out "$out" --mem 2000 --time 10 --merge-mem 2000 --merge-time 10 \
  "$work/prose.txt" -- "${options[@]}" --delimiters "$delimiters")
merge=$(merge_job "$submitted")
[ -n "$merge" ] || fail "submit.sh printed no merge job"
# The failed task cancels the merge (kill-on-invalid-dep).
state=$(job_end "$merge")
[ "$state" = CANCELLED ] || fail "the merge after a failed shard ended $state"
[ ! -e "$out/shard-3.part" ] || fail "the failed shard left a partial"
grep -q 'fails on purpose' "$out/shard-3.log" || fail "shard 3 did not fail as it was made to"
echo "slurm test: shard 3 failed and the merge was cancelled, in $SECONDS s"

rm "$work/fail-shard-3"
state=$(job_end "$(merge_job "$(submit --rerun "$out" 3)")")
[ "$state" = COMPLETED ] || fail "the merge after the rerun of shard 3 ended $state"
"$count" --quiet "${options[@]}" --delimiters "$delimiters" "$work/prose.txt" > "$work/one.txt"
cmp -s "$work/one.txt" "$out/lines.txt" || fail "lines.txt after the rerun differs from one quorvane-count run"
echo "slurm test: the rerun of shard 3 and its merge done in $SECONDS s"

rm "$out/merged.part" "$out/lines.txt"
state=$(job_end "$(merge_job "$(submit --merge-only "$out")")")
[ "$state" = COMPLETED ] || fail "the merge alone ended $state"
cmp -s "$work/one.txt" "$out/lines.txt" || fail "lines.txt of the merge alone differs from one quorvane-count run"
echo "slurm test: the merge alone done in $SECONDS s"

# The single runs at once, then each compared with the merged partial's list.
lists=()
for length in 2 3 4; do
  for order in alpha count; do
    lists+=("$length $order")
    "$count" --quiet -n "$length" --order "$order" --all --delimiters "$delimiters" "$work/prose.txt" \
      > "$work/one-$length-$order.txt" &
  done
done
wait_single=0
for pid in $(jobs -p); do
  # only the single runs are children here without a place in daemons
  if [[ " ${daemons[*]} " != *" $pid "* ]]; then wait "$pid" || wait_single=1; fi
done
[ $wait_single -eq 0 ] || fail "a single quorvane-count run failed"
for list in "${lists[@]}"; do
  read -r length order <<< "$list"
  "$count" --quiet --merge -n "$length" --order "$order" --all "$out/merged.part" |
    cmp -s - "$work/one-$length-$order.txt" ||
    fail "the merged $length-word list in $order order differs from one quorvane-count run"
done
echo "slurm test: passed, the 8 shards' merged lists equal one count"
