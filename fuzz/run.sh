#!/usr/bin/env bash
# Runs every fuzz target for SECONDS, JOBS at a time, each on a working copy of
# its corpus (new finds are kept there, the committed seeds stay as they are).
# Prints each target's executions; exits non-zero when a target found a crash,
# whose input is then in BUILD/fuzz-artifacts.
# usage: fuzz/run.sh BUILD [SECONDS] [JOBS]
set -uo pipefail
build=$1
seconds=${2:-60}
jobs=${3:-2}
here=$(cd "$(dirname "$0")" && pwd)
targets=(text_ops memory_file extract_between url code_pages cookies reply_body fetch batch_input)
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-logs"
# Allocations the fuzzer refuses (past its memory bound) give null, so that
# the program's own report of them is what is tested.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run() {
  local t=$1
  mkdir -p "$build/fuzz-corpus/$t"
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$t-" "$build/fuzz-corpus/$t" "$here/corpus/$t" \
    > "$build/fuzz-logs/$t.log" 2>&1
  echo $? > "$build/fuzz-logs/$t.status"
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  status=$(cat "$build/fuzz-logs/$t.status")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$t.log" | grep -o '[0-9]*$')
  if [ "$status" = 0 ]; then
    printf '%-16s %12s executions in %ss, nothing found\n' "$t" "${runs:-?}" "$seconds"
  else
    printf '%-16s FOUND A FAULT (exit %s): see %s\n' "$t" "$status" "$build/fuzz-logs/$t.log"
    failed=1
  fi
done
exit $failed
