#!/usr/bin/env bash
# The frame timer's lateness with the machine kept busy: starts BUSY busy loops (default 15,
# one per core here), runs the timer benchmark RUNS times (default 3) and prints each run's
# p50/p99/max lateness in milliseconds. A benchmark, not a test: CI does not run it.
# Usage: bench/tick-lateness.sh [BUILD-DIR] (default build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/bench}/bin
busy=${BUSY:-15}
runs=${RUNS:-3}
pids=()
for _ in $(seq "$busy"); do (while :; do :; done) & pids+=($!); done
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
echo "machine: $(nproc) cores, $busy busy loops, load before $(cut -d' ' -f1 /proc/loadavg)"
for _ in $(seq "$runs"); do
  SDL_VIDEODRIVER=dummy "$bin/timer_bench" --benchmark_filter=BM_TickLateness 2>/dev/null |
    grep -o 'max_ms=[^ ]* *p50_ms=[^ ]* *p99_ms=[^ ]*'
done
