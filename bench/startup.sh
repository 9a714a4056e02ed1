#!/usr/bin/env bash
# Start-up of the real program to its first drawn frame: starts it under Xvfb (1024x768x24) in
# an 800x600 window RUNS times (default 7), quiet and then with BUSY busy loops (default 15,
# one per core here), and prints for each the median time from the launch to the first
# presented frame and to the first frame with a picture (not all black), in milliseconds.
# The program reports its presents through ZV_PRESENT_STATS. The loops and the program each
# run in a session of their own, as other programs and a game started from the desktop do
# (the kernel groups processes by session when it shares out the processor). A benchmark, not a test: CI does
# not run it. Build first: cmake --preset bench && cmake --build --preset bench -j4
# With PHASES=1 it also prints, per start-up step, the median time from the launch to the
# step's beginning and the program's processor time by then (ZV_STARTUP_TRACE).
# Usage: bench/startup.sh [BUILD-DIR] (default build/bench); RUNS=7 BUSY=15 PHASES=0
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
bin=$build/bin
runs=${RUNS:-7}
busy=${BUSY:-15}
phases=${PHASES:-0}
command -v Xvfb >/dev/null || { echo "needs Xvfb"; exit 1; }
[ -x "$bin/Zarvelune3" ] || { echo "build the bench preset first ($bin)"; exit 1; }
work=$(mktemp -d /tmp/zv-startup.XXXXXX)
# The display is not reset when its last client leaves (a desktop's never is): otherwise each
# start would first wait for the server to reset after the one before.
# A display of its own (Xvfb picks a free number) and a runtime folder of its own, so that
# a copy of the game running elsewhere on the machine neither shares the screen nor takes
# the single-instance lock.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=:$(cat "$work/display")
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
pids=()
stop_busy() { [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true; pids=(); }
cleanup() { stop_busy; kill $xvfb 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# No sound device here: sound and music stay off, as a machine without one runs the game.
export DISPLAY=$display

# Prints "first_present_ms first_picture_ms" for one start.
one_start() {
  local home=$work/home stats=$work/stats.txt trace=$work/trace.txt
  rm -f "$stats" "$trace"; mkdir -p "$home"
  local t0; t0=$(date +%s%N)
  XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data ZV_WINDOWED=1 ZV_PRESENT_STATS=$stats \
    ZV_STARTUP_TRACE=$([ "$phases" = 1 ] && echo "$trace") \
    setsid "$bin/Zarvelune3" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1000); do grep -q ' 1$' "$stats" 2>/dev/null && break; sleep 0.01; done
  kill $pid 2>/dev/null || true
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.02; done
  kill -9 $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
  grep -q ' 1$' "$stats" 2>/dev/null || { echo "no picture within 10 s" >&2; return 1; }
  if [ "$phases" = 1 ] && [ -s "$trace" ]; then
    awk -v t0="$t0" '{printf "%s %.1f %.1f\n", $3, ($1 - t0) / 1e6, $2 / 1e3}' "$trace" >> "$work/phases.txt"
    awk -v t0="$t0" 'NR == 1 {printf "FirstPresent %.1f -\n", ($1 - t0) / 1e6} $3 == 1 {printf "FirstPicture %.1f -\n", ($1 - t0) / 1e6; exit}' \
      "$stats" >> "$work/phases.txt"
  fi
  awk -v t0="$t0" 'NR == 1 {p = $1} $3 == 1 {printf "%d %d\n", (p - t0) / 1e6, ($1 - t0) / 1e6; exit}' "$stats"
}

# Per step, in order of first appearance: median ms from launch and median processor ms.
print_phases() {
  awk '!($1 in seen) {seen[$1] = 1; order[++n] = $1} {t[$1] = t[$1] " " $2; c[$1] = c[$1] " " $3}
       function med(s,   a, k, i, j, x) {k = split(s, a, " "); for (i = 2; i <= k; i++) {x = a[i];
         for (j = i - 1; j >= 1 && a[j] + 0 > x + 0; j--) a[j + 1] = a[j]; a[j + 1] = x}
         return a[int((k + 1) / 2)]}
       END {printf "  %-28s %8s %8s\n", "step (begins)", "ms", "cpu ms";
            for (i = 1; i <= n; i++) printf "  %-28s %8s %8s\n", order[i], med(t[order[i]]), med(c[order[i]])}' "$1"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

measure() {
  local label=$1 results=$work/results.txt
  : > "$results"
  one_start >/dev/null  # warms the file cache; the first start also registers the internet library
  rm -f "$work/phases.txt"
  for _ in $(seq "$runs"); do one_start >> "$results"; done
  echo "$label: first present $(cut -d' ' -f1 "$results" | median) ms," \
       "first picture $(cut -d' ' -f2 "$results" | median) ms" \
       "(median of $runs; all pictures: $(cut -d' ' -f2 "$results" | tr '\n' ' '))"
  [ "$phases" = 1 ] && [ -s "$work/phases.txt" ] && print_phases "$work/phases.txt"
  return 0
}

echo "machine: $(nproc) cores"
measure "quiet"
for _ in $(seq "$busy"); do setsid sh -c 'while :; do :; done' & pids+=($!); done
sleep 0.5
measure "$busy busy loops"
stop_busy
