#!/usr/bin/env bash
# Runs every benchmark of a build folder (default: build) and prints what each
# measured, with its ratio against the peer it is compared with. Fails when a
# benchmark missed what it wants, a peer did not run, or a benchmark failed.
set -uo pipefail
build=${1:-build}
failed=()
run() {
  echo "== $*"
  "$@" || failed+=("$(basename "$1")")
}
for program in extract_bench code_page_bench fetch_bench lookup_bench history_bench history_days_bench history_copy_bench \
  history_window_bench; do
  run "$build/bench/$program"
done
run bash "$(dirname "$0")/batch_bench.sh" "$build"
run bash "$(dirname "$0")/waiter_bench.sh" "$build"
# Against the least wx window the CJK captions decide the start and the memory
# (their font's file pages, its loading): the window with the same controls is
# itself some 1.3 x of it. For information.
run "$build/bench/startup_bench" --for-information "$build/app/ziventa" "$build/bench/minimal_window"
# The floor for a window like ours, with that font: held to it.
run "$build/bench/startup_bench" --time-at-most 1.1 --memory-at-most 1.05 "$build/app/ziventa" \
  "$build/bench/same_controls_window" 15 "wx window with the same controls"
if [ ${#failed[@]} -gt 0 ]; then
  echo "missed or failed: ${failed[*]}" >&2
  exit 1
fi
