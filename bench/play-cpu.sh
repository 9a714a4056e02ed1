#!/usr/bin/env bash
# What the real program costs in play: starts it under Xvfb (1024x768x24) in an 800x600
# window, clicks its way into level 1 ("Новая игра", "Старт", OK), keeps the ball in play
# with bench/xpilot for SECONDS, and prints whole-process CPU ms per frame, CPU % of one
# core, frames per second, frames that changed the picture per second, VmHWM, threads and
# the start-up time to the first drawn picture. Median of RUNS runs. When lbreakout2 is
# installed it is measured in the same rounds, interleaved, and the ratio is printed (its
# frames are not counted: its figure per frame assumes its 100 frames/s cap).
# A benchmark, not a test: CI does not run it. Build first:
#   cmake --preset bench && cmake --build --preset bench -j4
# Usage: bench/play-cpu.sh [BUILD-DIR] (default build/bench); RUNS=3 SECONDS_IN_PLAY=30
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
bin=$build/bin
runs=${RUNS:-3}
secs=${SECONDS_IN_PLAY:-30}
work=$(mktemp -d /tmp/zv-play-cpu.XXXXXX)
for tool in Xvfb xdotool; do command -v $tool >/dev/null || { echo "needs $tool"; exit 1; }; done
[ -x "$bin/Zarvelune3" ] && [ -x "$bin/xpilot" ] || { echo "build the bench preset first ($bin)"; exit 1; }
lbreakout=$(command -v lbreakout2 || ls /usr/games/lbreakout2 2>/dev/null || true)

display=:$((90 + RANDOM % 100))
Xvfb $display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill $xvfb 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# No sound device here, as on the machine the goals were set on: sound and music stay off.
export DISPLAY=$display
sleep 1

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' /proc/$1/stat; }
status_field() { awk -v k="$2:" '$1 == k {print $2}' /proc/$1/status; }

# Prints "cpu_ms frames changed vmhwm_kb threads startup_ms" for one run of ours.
run_ours() {
  local home=$work/home-ours stats=$work/stats.txt
  rm -rf "$home" "$stats"; mkdir -p "$home"
  local t0; t0=$(date +%s%N)
  XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data ZV_WINDOWED=1 ZV_PRESENT_STATS=$stats \
    "$bin/Zarvelune3" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 100); do grep -q ' 1$' "$stats" 2>/dev/null && break; sleep 0.05; done
  local first; first=$(awk '$3 == 1 {print $1; exit}' "$stats" 2>/dev/null || echo "$t0")
  local wid; wid=$(xdotool search --sync --pid $pid 2>/dev/null | tail -1)
  sleep 1
  # The game's own cursor starts on "Новая игра"; "Старт" and OK come under it in turn.
  xdotool click 1; sleep 1.5; xdotool click 1; sleep 1.5; xdotool click 1; sleep 0.5
  local c0 f0 c1 f1 s0
  c0=$(cpu_ticks $pid); f0=$(wc -l < "$stats"); s0=$(date +%s%N)
  "$bin/xpilot" "$wid" "$secs" 0 576 549 bright
  c1=$(cpu_ticks $pid); f1=$(wc -l < "$stats")
  local s1; s1=$(date +%s%N)
  local changed; changed=$(awk -v a=$f0 -v b=$f1 'NR > a && NR <= b && $2 > 0 {n++} END {print n + 0}' "$stats")
  local hwm thr; hwm=$(status_field $pid VmHWM); thr=$(status_field $pid Threads)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$(( (c1 - c0) * 1000 / ticks )) $((f1 - f0)) $changed $hwm $thr $(( (first - t0) / 1000000 )) $(( (s1 - s0) / 1000000 ))"
}

# Prints "cpu_ms vmhwm_kb threads wall_ms" for one run of the peer game.
run_peer() {
  local home=$work/home-peer; rm -rf "$home"; mkdir -p "$home"
  HOME=$home "$lbreakout" >/dev/null 2>&1 &
  local pid=$!
  local wid; wid=$(xdotool search --sync --pid $pid 2>/dev/null | tail -1)
  sleep 2
  xdotool mousemove 180 270 click 1; sleep 1; xdotool mousemove 180 279 click 1; sleep 2
  xdotool click 1
  local c0 s0 c1 s1; c0=$(cpu_ticks $pid); s0=$(date +%s%N)
  "$bin/xpilot" "$wid" "$secs" 40 600 449 gold
  c1=$(cpu_ticks $pid); s1=$(date +%s%N)
  local hwm thr; hwm=$(status_field $pid VmHWM); thr=$(status_field $pid Threads)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$(( (c1 - c0) * 1000 / ticks )) $hwm $thr $(( (s1 - s0) / 1000000 ))"
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

: > "$work/ours"; : > "$work/peer"
for round in $(seq $runs); do
  run_ours >> "$work/ours"
  [ -n "$lbreakout" ] && run_peer >> "$work/peer"
  echo "round $round done" >&2
done

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); median of $runs runs of ${secs} s"
awk '{ printf "%.4f %.2f %.2f %.2f %d %d %d\n", $1 / $2, 100 * $1 / $7, 1000 * $2 / $7, 1000 * $3 / $7, $4, $5, $6 }' \
  "$work/ours" > "$work/ours.derived"
col() { awk -v c=$1 '{print $c}' "$2" | median; }
d=$work/ours.derived
echo "Zarvelune3: CPU $(col 1 $d) ms/frame, $(col 2 $d) % of a core, $(col 3 $d) frames/s," \
     "$(col 4 $d) changed frames/s, VmHWM $(( $(col 5 $d) / 1024 )) MB, $(col 6 $d) threads," \
     "start-up to the first picture $(col 7 $d) ms"
if [ -s "$work/peer" ]; then
  awk '{ printf "%.4f %.2f %d %d\n", $1 / ($4 / 10), 100 * $1 / $4, $2, $3 }' "$work/peer" > "$work/peer.derived"
  p=$work/peer.derived
  echo "LBreakout2: CPU $(col 1 $p) ms/frame (at 100 frames/s), $(col 2 $p) % of a core," \
       "VmHWM $(( $(col 3 $p) / 1024 )) MB, $(col 4 $p) threads"
  awk -v a="$(col 1 $d)" -v b="$(col 1 $p)" 'BEGIN { printf "ratio Zarvelune3 / LBreakout2 per frame: %.2f\n", a / b }'
fi
