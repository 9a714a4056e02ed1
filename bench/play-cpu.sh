#!/usr/bin/env bash
# What the real program costs in play: starts it under Xvfb (1024x768x24) in an 800x600
# window, gets it into level 1 (the main menu's first button "Новая игра", then Enter for
# "Старт" and Enter for the level's message) and checks that the paddle is on the screen
# before measuring, retrying the way in a few times; keeps the ball in play with
# bench/xpilot for SECONDS, and prints whole-process CPU ms per frame, CPU % of one core,
# frames per second, frames that changed the picture per second, VmHWM, threads and the
# start-up time to the first drawn picture. Median of RUNS runs. When lbreakout2 is
# installed it is measured in the same rounds, interleaved, and the ratio is printed (its
# frames are not counted: its figure per frame assumes its 100 frames/s cap).
# Every wait has a time-out: a program that dies or never gets into play fails the round
# with a message instead of hanging.
# A benchmark, not a test: CI does not run it. Build first:
#   cmake --preset bench && cmake --build --preset bench -j4
# Usage: bench/play-cpu.sh [BUILD-DIR] (default build/bench); RUNS=3 SECONDS_IN_PLAY=30
# NEW_GAME_AT="400 220" (window coordinates of the main menu's "Новая игра" button), PEER=0
# to leave the peer game out, PROFILE="perf record -g -o /tmp/play.data" to run a profiler
# on our process (its pid appended after -p) while the measured play lasts
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
bin=$build/bin
runs=${RUNS:-3}
secs=${SECONDS_IN_PLAY:-30}
read -r new_x new_y <<< "${NEW_GAME_AT:-400 220}"
work=$(mktemp -d /tmp/zv-play-cpu.XXXXXX)
for tool in Xvfb xdotool timeout; do command -v $tool >/dev/null || { echo "needs $tool"; exit 1; }; done
[ -x "$bin/Zarvelune3" ] && [ -x "$bin/xpilot" ] || { echo "build the bench preset first ($bin)"; exit 1; }
lbreakout=$(command -v lbreakout2 || ls /usr/games/lbreakout2 2>/dev/null || true)
[ "${PEER:-1}" != 0 ] || lbreakout=""

display=:$((90 + RANDOM % 100))
Xvfb $display -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  kill $xvfb 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# No sound device here, as on the machine the goals were set on: sound and music stay off.
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

ticks=$(getconf CLK_TCK)
# CPU time of the whole process in microseconds: the threads' run time to the nanosecond,
# or the process's clock ticks where the kernel keeps no per-thread figures.
cpu_us() {
  local sum=0 t
  if ls /proc/$1/task/*/schedstat >/dev/null 2>&1; then
    for t in /proc/$1/task/*/schedstat; do sum=$((sum + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0))); done
    echo $((sum / 1000))
  else
    awk -v t=$ticks '{print int(($14 + $15) * 1000000 / t)}' /proc/$1/stat
  fi
}
# Times the process's threads were put on a CPU (each wake-up counts once), where the kernel
# keeps the figure; 0 elsewhere.
wakeups() {
  local sum=0 t
  for t in /proc/$1/task/*/schedstat; do sum=$((sum + $(cut -d' ' -f3 "$t" 2>/dev/null || echo 0))); done
  echo $sum
}
status_field() { awk -v k="$2:" '$1 == k {print $2}' /proc/$1/status; }
alive() { kill -0 "$1" 2>/dev/null; }
# The window of a process, waiting up to 10 s.
window_of() {
  local w=""
  for _ in $(seq 100); do
    alive "$1" || return 1
    w=$(timeout 2 xdotool search --pid "$1" 2>/dev/null | tail -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# A press the game's 22 ms tick cannot miss.
hold() { xdotool "$1down" "$2"; sleep 0.15; xdotool "$1up" "$2"; }

# Prints "cpu_us frames changed vmhwm_kb threads startup_ms wall_ms" for one run of ours.
run_ours() {
  local home=$work/home-ours stats=$work/stats.txt
  rm -rf "$home" "$stats"; mkdir -p "$home/run"; chmod 700 "$home/run"
  local t0; t0=$(date +%s%N)
  # A private runtime folder: another copy of the game on this machine must not take ours
  # for a second start.
  (cd "$bin" && exec env XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
    ZV_WINDOWED=1 ZV_PRESENT_STATS=$stats ./Zarvelune3 >"$work/ours.log" 2>&1) &
  game=$!
  local pid=$game wid
  wid=$(window_of $pid) || { echo "Zarvelune3 made no window (see its output below)" >&2; tail -5 "$work/ours.log" >&2; return 1; }
  for _ in $(seq 200); do grep -q ' 1$' "$stats" 2>/dev/null && break; alive $pid || break; sleep 0.05; done
  local first; first=$(awk '$3 == 1 {print $1; exit}' "$stats" 2>/dev/null || true)
  [ -n "$first" ] || first=$t0
  local tries=0
  until "$bin/xpilot" --wait-play "$wid" 1 0 576 549 bright; do
    alive $pid || { echo "Zarvelune3 ended before play" >&2; tail -5 "$work/ours.log" >&2; return 1; }
    tries=$((tries + 1))
    [ $tries -le 4 ] || { echo "Zarvelune3 did not get into play" >&2; kill $pid; return 1; }
    # The logo gives way to the main menu on its own; then the first button, "Старт" and
    # the level's message.
    sleep 1
    xdotool mousemove --window "$wid" "$new_x" "$new_y"; sleep 0.3; hold mouse 1; sleep 1
    hold key Return; sleep 1; hold key Return; sleep 0.5
  done
  local c0 c1 s0 s1 w0 w1
  local prof=""
  if [ -n "${PROFILE:-}" ]; then ${PROFILE} -p $pid >"$work/profile.log" 2>&1 & prof=$!; fi
  c0=$(cpu_us $pid); w0=$(wakeups $pid); s0=$(date +%s%N)
  timeout $((secs + 30)) "$bin/xpilot" "$wid" "$secs" 0 576 549 bright || true
  if [ -n "$prof" ]; then kill -INT $prof 2>/dev/null || true; wait $prof 2>/dev/null || true; fi
  alive $pid || { echo "Zarvelune3 ended in play" >&2; tail -5 "$work/ours.log" >&2; return 1; }
  c1=$(cpu_us $pid); w1=$(wakeups $pid); s1=$(date +%s%N)
  # The frames presented in between, by their times: the program writes its lines a
  # quarter of a second at a time.
  sleep 0.6
  local frames changed
  read -r frames changed < <(awk -v a=$s0 -v b=$s1 '$1 >= a && $1 <= b {n++; if ($2 > 0) c++} END {print n + 0, c + 0}' "$stats")
  local hwm thr; hwm=$(status_field $pid VmHWM); thr=$(status_field $pid Threads)
  kill $pid; wait $pid 2>/dev/null || true
  game=""
  echo "$((c1 - c0)) $frames $changed $hwm $thr $(( (first - t0) / 1000000 )) $(( (s1 - s0) / 1000000 )) $((w1 - w0))"
}

# Prints "cpu_us vmhwm_kb threads wall_ms" for one run of the peer game.
run_peer() {
  local home=$work/home-peer; rm -rf "$home"; mkdir -p "$home"
  HOME=$home "$lbreakout" >/dev/null 2>&1 &
  game=$!
  local pid=$game wid
  wid=$(window_of $pid) || { echo "lbreakout2 made no window" >&2; return 1; }
  sleep 2
  xdotool mousemove 180 270 click 1; sleep 1; xdotool mousemove 180 279 click 1; sleep 2
  xdotool click 1
  local c0 s0 c1 s1; c0=$(cpu_us $pid); s0=$(date +%s%N)
  timeout $((secs + 30)) "$bin/xpilot" "$wid" "$secs" 40 600 449 gold || true
  alive $pid || { echo "lbreakout2 ended in play" >&2; return 1; }
  c1=$(cpu_us $pid); s1=$(date +%s%N)
  local hwm thr; hwm=$(status_field $pid VmHWM); thr=$(status_field $pid Threads)
  kill $pid; wait $pid 2>/dev/null || true
  game=""
  echo "$((c1 - c0)) $hwm $thr $(( (s1 - s0) / 1000000 ))"
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

: > "$work/ours"; : > "$work/peer"
for round in $(seq $runs); do
  run_ours >> "$work/ours" || echo "round $round: no figures for Zarvelune3" >&2
  if [ -n "$lbreakout" ]; then run_peer >> "$work/peer" || echo "round $round: no figures for lbreakout2" >&2; fi
  echo "round $round done" >&2
done
[ -s "$work/ours" ] || { echo "no round measured Zarvelune3"; exit 1; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); median of $(wc -l < "$work/ours") runs of ${secs} s"
awk '{ printf "%.4f %.2f %.2f %.2f %d %d %d %.1f\n", $1 / 1000 / $2, 100 * $1 / 1000 / $7, 1000 * $2 / $7, 1000 * $3 / $7, $4, $5, $6, $8 / $2 }' \
  "$work/ours" > "$work/ours.derived"
col() { awk -v c=$1 '{print $c}' "$2" | median; }
d=$work/ours.derived
echo "Zarvelune3: CPU $(col 1 $d) ms/frame, $(col 2 $d) % of a core, $(col 3 $d) frames/s," \
     "$(col 4 $d) changed frames/s, VmHWM $(( $(col 5 $d) / 1024 )) MB, $(col 6 $d) threads," \
     "start-up to the first picture $(col 7 $d) ms, $(col 8 $d) wake-ups/frame"
if [ -s "$work/peer" ]; then
  awk '{ printf "%.4f %.2f %d %d\n", $1 / 1000 / ($4 / 10), 100 * $1 / 1000 / $4, $2, $3 }' "$work/peer" > "$work/peer.derived"
  p=$work/peer.derived
  echo "LBreakout2: CPU $(col 1 $p) ms/frame (at 100 frames/s), $(col 2 $p) % of a core," \
       "VmHWM $(( $(col 3 $p) / 1024 )) MB, $(col 4 $p) threads"
  awk -v a="$(col 1 $d)" -v b="$(col 1 $p)" 'BEGIN { printf "ratio Zarvelune3 / LBreakout2 per frame: %.2f\n", a / b }'
fi
