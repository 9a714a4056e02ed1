#!/usr/bin/env bash
# The frame timer's lateness with the machine kept busy: starts BUSY busy loops (default 15,
# one per core here), runs the timer benchmark RUNS times (default 3), prints each run's
# p50/p99/max lateness in milliseconds and then the median of the runs.
# The loops and the benchmark each run in a session of their own, as other programs and a
# game started from the desktop do: with the kernel's automatic grouping by session, loops
# in the benchmark's own session would compete inside its group instead.
# A benchmark, not a test: CI does not run it.
# Usage: bench/tick-lateness.sh [BUILD-DIR] (default build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bench}/bin
busy=${BUSY:-15}
runs=${RUNS:-3}
work=$(mktemp -d /tmp/zv-tick.XXXXXX)
pids=()
for _ in $(seq "$busy"); do setsid sh -c 'while :; do :; done' & pids+=($!); done
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
echo "machine: $(nproc) cores, $busy busy loops, load before $(cut -d' ' -f1 /proc/loadavg)"
for _ in $(seq "$runs"); do
  SDL_VIDEODRIVER=dummy setsid -w "$bin/timer_bench" --benchmark_filter=BM_TickLateness 2>/dev/null |
    grep -o 'max_ms=[^ ]* *p50_ms=[^ ]* *p99_ms=[^ ]*' | tee -a "$work/runs.txt"
done
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for k in p50 p99 max; do
  printf '%s_ms median %s  ' $k "$(grep -o "$k"'_ms=[^ ]*' "$work/runs.txt" | cut -d= -f2 | median)"
done
echo
