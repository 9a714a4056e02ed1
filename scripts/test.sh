#!/usr/bin/env bash
# Installs what is missing, builds the test preset (sanitizers on) and runs every test:
# through ctest, then each test binary once more as a single process, so that a test that
# leaves a global changed for a later one fails here too.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset test >/dev/null
cmake --build --preset test
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --preset test -j "$(nproc)"

build="$PWD/build/test"
logs="$build/whole-binary-logs"
rm -rf "$logs"
mkdir -p "$logs"
# The environment ctest gives the tests, as tests/CMakeLists.txt writes it out.
mapfile -t run_env < "$build/test-env.txt"
pids=()
names=()
for bin in "$build"/bin/tests_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  (cd "$build" && env "${run_env[@]}" "$bin" --gtest_brief=1 >"$logs/$name.log" 2>&1) &
  pids+=("$!")
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "whole binary ${names[$i]}: passed"
  else
    echo "whole binary ${names[$i]}: FAILED"
    tail -40 "$logs/${names[$i]}.log"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || { echo "*** a test binary failed run whole as one process"; exit 1; }
echo "100% tests passed, every test binary also whole"
