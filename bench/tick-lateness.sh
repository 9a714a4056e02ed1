#!/usr/bin/env bash
# The frame timer's lateness with the machine kept busy: starts BUSY busy loops (default 15,
# one per core here), runs the timer benchmark RUNS times (default 3), prints each run's
# p50/p99/max lateness in milliseconds and the process's processor time per tick, then the
# medians of the runs.
# The loops and the benchmark each run in a session of their own, as other programs and a
# game started from the desktop do: with the kernel's automatic grouping by session, loops
# in the benchmark's own session would compete inside its group instead.
# AS=user (default) runs the benchmark as the caller; AS=nobody runs it as user nobody with
# no capabilities (what a player's process may do, when the caller is root); AS=both
# alternates the two in each round and reports both.
# A benchmark, not a test: CI does not run it.
# Usage: bench/tick-lateness.sh [BUILD-DIR] (default build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build/bench}/bin" && pwd)
busy=${BUSY:-15}
runs=${RUNS:-3}
as=${AS:-user}
case $as in
  user) modes=(user) ;;
  nobody) modes=(nobody) ;;
  both) modes=(user nobody) ;;
  *) echo "AS must be user, nobody or both" >&2; exit 2 ;;
esac
if [[ " ${modes[*]} " == *" nobody "* && $(id -u) -ne 0 ]]; then
  echo "AS=nobody needs root to switch users" >&2
  exit 2
fi
work=$(mktemp -d /tmp/zv-tick.XXXXXX)
pids=()
for _ in $(seq "$busy"); do setsid sh -c 'while :; do :; done' & pids+=($!); done
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
echo "machine: $(nproc) cores, $busy busy loops, load before $(cut -d' ' -f1 /proc/loadavg)"
run_one() {
  local mode=$1 cmd=("$bin/timer_bench" --benchmark_filter=BM_TickLateness)
  if [[ $mode == nobody ]]; then
    cmd=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --bounding-set=-all "${cmd[@]}")
  fi
  (cd /tmp && SDL_VIDEODRIVER=dummy setsid -w "${cmd[@]}" 2>/dev/null) |
    grep -o 'cpu_ms_per_tick=[^ ]* *max_ms=[^ ]* *p50_ms=[^ ]* *p99_ms=[^ ]*' | sed "s/^/$mode: /" |
    tee -a "$work/runs.txt"
}
for _ in $(seq "$runs"); do
  for mode in "${modes[@]}"; do run_one "$mode"; done
done
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for mode in "${modes[@]}"; do
  printf '%s: ' "$mode"
  for k in p50_ms p99_ms max_ms cpu_ms_per_tick; do
    printf '%s median %s  ' $k "$(grep "^$mode:" "$work/runs.txt" | grep -o "$k=[^ ]*" | cut -d= -f2 | median)"
  done
  echo
done
