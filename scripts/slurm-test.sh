#!/usr/bin/env bash
# A single-node Slurm on this machine, for the test of running a table through
# future.batchtools with the template the package ships: munged, slurmctld and
# slurmd started in the foreground (no systemd), with every file under one
# temporary directory, listening on 127.0.0.1 only. Every daemon is stopped by
# its PID on every exit, failures included, and the script fails if one of
# them is still there afterwards.
#
#   R_LIBS=build/rlib bash scripts/slurm-test.sh
#
# Needs root (slurmd starts jobs as their user) and the Debian packages munge,
# slurmctld, slurmd and slurm-client (scripts/install-deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# slurmd leaves each job's step daemon to the init process, which on some
# machines never reaps it. The script therefore runs under a subreaper that
# reaps every process orphaned below it and, once the script is done, fails
# if any of them is still alive (after stopping it).
if [ -z "${TARNWICK_SLURM_REAPER:-}" ]; then
  TARNWICK_SLURM_REAPER=1 exec python3 -c '
import ctypes, os, signal, sys, time
PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
script = os.fork()
if script == 0:
    os.execvp("bash", ["bash"] + sys.argv[1:])
status = os.waitpid(script, 0)[1]
code = os.waitstatus_to_exitcode(status)
def children():
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = open("/proc/%s/stat" % entry).read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == os.getpid() and fields[0] != "Z":
                found.append(int(entry))
    return found
def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return
for _ in range(50):
    reap()
    if not children():
        break
    time.sleep(0.1)
left = children()
if left:
    sys.stderr.write("slurm-test: processes left behind: %s\n" % " ".join(map(str, left)))
    for pid in left:
        os.kill(pid, signal.SIGKILL)
    time.sleep(0.2)
    reap()
    code = code or 1
sys.exit(code)
' "$0" "$@"
fi

for command in munged slurmctld slurmd sbatch squeue scontrol python3; do
  command -v "$command" > /dev/null || { echo "slurm-test: $command is missing" >&2; exit 1; }
done
if [ "$(id -u)" -ne 0 ]; then
  echo "slurm-test: skipped, slurmd must run as root" >&2
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-slurm-XXXXXX")
# munged refuses a socket in a directory that not everyone can search.
chmod 755 "$work"
pids=()

stop_daemons() {
  local status=$? pid
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do
    kill "$pid" 2> /dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2> /dev/null; then
      kill -KILL "$pid" 2> /dev/null || true
    fi
    wait "$pid" 2> /dev/null || true
  done
  local left=()
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2> /dev/null; then left+=("$pid"); fi
  done
  if [ "${#left[@]}" -gt 0 ]; then
    echo "slurm-test: daemons still running: ${left[*]}" >&2
    status=1
  fi
  if [ "$status" -ne 0 ]; then
    for log in "$work"/*.log; do
      [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap stop_daemons EXIT INT TERM

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# munge, with its own key and socket.
dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge.key"
munged --foreground --force --socket="$work/munge.socket" --key-file="$work/munge.key" \
  --log-file="$work/munged.log" --pid-file="$work/munged.pid" \
  --seed-file="$work/munged.seed" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [ -S "$work/munge.socket" ] && break
  sleep 0.1
done
[ -S "$work/munge.socket" ] || { echo "slurm-test: munged did not start" >&2; exit 1; }

host=$(hostname -s)
cpus=$(nproc)
[ "$cpus" -gt 4 ] && cpus=4
mkdir -p "$work/state" "$work/spool" "$work/jobs"
cat > "$work/slurm.conf" << EOF
ClusterName=tarnwick-test
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
CommunicationParameters=NoInAddrAny
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
MpiDefault=none
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
NodeName=$host NodeAddr=127.0.0.1 NodeHostname=$host CPUs=$cpus State=UNKNOWN
PartitionName=tarnwick Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$work/slurm.conf"

slurmctld -D -i -f "$SLURM_CONF" > "$work/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N "$host" -f "$SLURM_CONF" > "$work/slurmd.out" 2>&1 &
pids+=($!)
ready=
for _ in $(seq 100); do
  if sinfo -h -o '%t' 2> /dev/null | grep -qE '^(idle|mix|alloc)'; then ready=1; break; fi
  sleep 0.2
done
[ -n "$ready" ] || { echo "slurm-test: the node did not come up" >&2; sinfo >&2 || true; exit 1; }

# future.batchtools asks sacct whether a job that squeue no longer lists is
# still pending, and sacct needs Slurm's accounting database (slurmdbd and a
# SQL server). A stand-in answers from the controller, which keeps finished
# jobs for MinJobAge (300 s): the job's state, or nothing for a job it does
# not know, as sacct would.
mkdir -p "$work/bin"
cat > "$work/bin/sacct" << 'EOF'
#!/usr/bin/env bash
for argument in "$@"; do
  case "$argument" in
    --jobs=*)
      for job in $(echo "${argument#--jobs=}" | tr ',' ' '); do
        scontrol -o show job "$job" 2> /dev/null | grep -o 'JobState=[A-Z_]*' | cut -d= -f2
      done
      ;;
  esac
done
exit 0
EOF
chmod 755 "$work/bin/sacct"
export PATH="$work/bin:$PATH"

# batchtools asks squeue for the jobs of $USER, and the jobs find the
# package through R_LIBS only.
export USER=${USER:-$(id -un)}
export R_LIBS="${R_LIBS:-$root/build/rlib}"
# A job that never starts would otherwise keep the test waiting for ever.
(cd "$work/jobs" && timeout 300 Rscript --vanilla "$root/scripts/slurm-test.R")
