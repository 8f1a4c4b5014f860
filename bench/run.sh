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
for program in extract_bench code_page_bench fetch_bench lookup_bench history_bench; do
  run "$build/bench/$program"
done
run bash "$(dirname "$0")/batch_bench.sh" "$build"
run "$build/bench/startup_bench" "$build/app/ziventa" "$build/bench/minimal_window"
run "$build/bench/startup_bench" "$build/app/ziventa" "$build/bench/same_controls_window" 15 "wx window with the same controls"
if [ ${#failed[@]} -gt 0 ]; then
  echo "missed or failed: ${failed[*]}" >&2
  exit 1
fi
