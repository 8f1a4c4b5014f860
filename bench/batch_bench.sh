#!/usr/bin/env bash
# Many lookups from the command line against curl fetching the same addresses
# in the same run, from a local stand-in service (bench/stand_in_service: one
# thread, epoll, 35,000 replies a second and more here, so that it is never what
# limits either of them). Four runs: every request answered at once and after
# 20 ms, with 8 and with 32 at once (ziventa --jobs N against curl --parallel
# --parallel-max N). The program names the zone's real hosts, so the runs are in
# a network namespace of their own (loopback only, needs root) with a hosts file
# that maps them to 127.0.0.1: nothing leaves the machine.
#   usage: batch_bench.sh BUILD [NUMBERS]
# Prints, for each run, lookups/s against curl's fetches/s (wanted at least
# 1.0) and CPU time a lookup against curl's a fetch (wanted at most 1.0). Runs
# answered after 20 ms are held by that delay, for both: at most jobs / 20 ms
# lookups a second, so each is held to that limit (wanted at least 0.95 of
# it), and its CPU to curl's with room for the noise of a run so short on the
# CPU (at most 1.2). Then peak memory for 100,000 numbers against 1,000
# (wanted at most 1.2). Then whole processes as a script or a timer starts
# them, in turn with curl, 15 pairs and their medians: one --query (--no-history)
# against curl -s of the same address (wall time and CPU at most 1.3, peak
# memory at most 2), and --record of ten watched numbers against
# curl --parallel of the same ten (wall time and CPU at most 1.3). Exits 1
# when a ratio misses or a run fails.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
numbers=${2:-10000}

if [ "${ZIVENTA_BENCH_INSIDE:-}" != 1 ]; then
  exec unshare --net --mount -- env ZIVENTA_BENCH_INSIDE=1 bash "$0" "$build" "$numbers"
fi

work=$(mktemp -d)
# No desktop notification from the recording runs measured.
unset DBUS_SESSION_BUS_ADDRESS
service=
cleanup() {
  [ -n "$service" ] && kill "$service" 2>/dev/null || true
  umount /etc/hosts 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ip link set lo up
echo "127.0.0.1 localhost g.qzone.qq.com user.qzone.qq.com" > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts

# Starts the stand-in answering each request after DELAY ms, in place of the one before.
serve() {  # DELAY
  if [ -n "$service" ]; then kill "$service"; wait "$service" 2>/dev/null || true; fi
  "$build/bench/stand_in_service" 80 "$1" > "$work/service.out" &
  service=$!
  for _ in $(seq 100); do grep -q ready "$work/service.out" 2>/dev/null && return; sleep 0.05; done
  echo "the stand-in service did not start" >&2
  exit 1
}

seq 100000 $((100000 + numbers - 1)) > "$work/numbers"
base="http://g.qzone.qq.com/fcg-bin/cgi_emotion_list.fcg?uin="
{
  echo 'user-agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"'
  echo 'header = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*"'
  echo "header = \"Referer: ${base}100000\""
  echo 'header = "Accept-Language: zh-cn"'
  while read -r n; do echo "url = \"${base}$n\""; echo "output = /dev/null"; done < "$work/numbers"
} > "$work/curl.config"

# Seconds, CPU seconds and peak memory (KiB) of a command, its output dropped.
measure() {
  /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode
took = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{took:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss} {code}")
PY
}
# Lookups are kept, as they would be, in a state folder of each run's own.
run_ziventa() {  # NUMBERS_FILE JOBS STATE_FOLDER
  measure bash -c "export XDG_STATE_HOME=\"$3\"; exec \"$build/app/ziventa\" --query - --jobs $2 --quiet < \"$1\""
}

# What a run measured and its ratios; exits 1 on a miss.
cat > "$work/report.py" <<'PY'
import sys
ok = True
def wanted(what, value, at_least, limit, places=2):
    global ok
    good = value >= limit if at_least else value <= limit
    ok = ok and good
    print(f"{what}: {value:.{places}f} (wanted at {'least' if at_least else 'most'} {limit}){'' if good else '  MISSED'}")
def medians(path, who):
    """Median seconds and CPU seconds of the rounds in `path`, one "took cpu kib code" line each."""
    global ok
    rounds = [line.split() for line in open(path)]
    for r in rounds:
        if r[3] != "0":
            print(f"{who} failed: exit {r[3]}", file=sys.stderr)
            ok = False
    def median(values):
        values = sorted(values)
        return values[len(values) // 2] if len(values) % 2 else (values[len(values) // 2 - 1] + values[len(values) // 2]) / 2
    return median([float(r[0]) for r in rounds]), median([float(r[1]) for r in rounds]), len(rounds)
if sys.argv[1] == "run":
    n, jobs, delay = map(int, sys.argv[2:5])
    ours, ours_cpu, rounds = medians(sys.argv[5], "ziventa")
    peer, peer_cpu, _ = medians(sys.argv[6], "curl")
    answered = "at once" if delay == 0 else f"after {delay} ms"
    taken = "" if rounds == 1 else f", medians of {rounds} rounds taking turns"
    print(f"{n} numbers, {jobs} at once, each answered {answered}{taken}")
    print(f"ziventa --query: {ours:.2f} s, {n / ours:.0f} lookups/s, CPU {ours_cpu / n * 1e6:.0f} us a lookup")
    print(f"curl --parallel: {peer:.2f} s, {n / peer:.0f} fetches/s, CPU {peer_cpu / n * 1e6:.0f} us a fetch")
    # Three places, so that a miss never prints as the value it missed.
    if delay == 0:
        wanted("throughput against curl", peer / ours, True, 1.0, 3)
        wanted("CPU a lookup against curl's a fetch", ours_cpu / peer_cpu, False, 1.0, 3)
    else:
        limit = jobs / (delay / 1000)
        print(f"throughput against curl: {peer / ours:.3f} (for information: both are held by the delay)")
        print(f"curl against the limit of {jobs} at once, {delay} ms each ({limit:.0f}/s): {n / peer / limit:.3f}")
        wanted(f"throughput against that limit", n / ours / limit, True, 0.95, 3)
        wanted("CPU a lookup against curl's a fetch", ours_cpu / peer_cpu, False, 1.2, 3)
elif sys.argv[1] == "whole":
    what, peer_name = sys.argv[2], sys.argv[3]
    ours, ours_cpu, rounds = medians(sys.argv[4], "ziventa")
    peer, peer_cpu, _ = medians(sys.argv[5], peer_name)
    ours_kib = sorted(int(line.split()[2]) for line in open(sys.argv[4]))[rounds // 2]
    peer_kib = sorted(int(line.split()[2]) for line in open(sys.argv[5]))[rounds // 2]
    print(f"{what}, medians of {rounds} pairs taking turns:")
    print(f"  ziventa {ours * 1000:.1f} ms, CPU {ours_cpu * 1000:.1f} ms, peak {ours_kib / 1024:.1f} MiB")
    print(f"  {peer_name} {peer * 1000:.1f} ms, CPU {peer_cpu * 1000:.1f} ms, peak {peer_kib / 1024:.1f} MiB")
    wanted("  wall time against " + peer_name, ours / peer, False, 1.3, 3)
    wanted("  CPU against " + peer_name, ours_cpu / peer_cpu, False, 1.3, 3)
    if sys.argv[6] != "-":
        wanted("  peak memory against " + peer_name, ours_kib / peer_kib, False, float(sys.argv[6]), 3)
else:
    small, large = map(int, sys.argv[2:4])
    print(f"peak memory: 1,000 numbers {small / 1024:.1f} MiB, 100,000 numbers {large / 1024:.1f} MiB")
    wanted("peak memory, 100,000 numbers against 1,000", large / small, False, 1.2)
sys.exit(0 if ok else 1)
PY

# One round of a run: DELAY, JOBS and ROUND as the loop below sets them.
ours() { run_ziventa "$work/numbers" "$jobs" "$work/state-$delay-$jobs-$round" >> "$work/ours"; }
peer() { measure curl -s --no-progress-meter --fail --parallel --parallel-max "$jobs" -K "$work/curl.config" >> "$work/peer"; }

failed=0
for delay in 0 20; do
  serve "$delay"
  # Answered at once, a run lasts about a second, and one busy moment of the
  # machine would decide it: five rounds, taking turns, and their medians.
  # After 20 ms it lasts 7 to 30 s, the delay holds both, and one round does.
  rounds=$([ "$delay" = 0 ] && echo 5 || echo 1)
  for jobs in 8 32; do
    : > "$work/ours"
    : > "$work/peer"
    for round in $(seq "$rounds"); do
      if [ $((round % 2)) = 1 ]; then ours; peer; else peer; ours; fi
    done
    python3 "$work/report.py" run "$numbers" "$jobs" "$delay" "$work/ours" "$work/peer" || failed=1
  done
done

# Whole processes, answered at once: what a script's --query and a timer's
# --record cost beside curl doing the same fetches.
serve 0
ten=$(seq 100000 100009)
{
  head -4 "$work/curl.config"
  for n in $ten; do echo "url = \"${base}$n\""; echo "output = /dev/null"; done
} > "$work/ten.config"
export XDG_STATE_HOME="$work/state-record"
"$build/app/ziventa" --watch $ten
: > "$work/ours"; : > "$work/peer"
for round in $(seq 15); do
  one_query() { measure "$build/app/ziventa" --query 100000 --no-history >> "$work/ours"; }
  one_curl() { measure curl -s -A "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)" "${base}100000" >> "$work/peer"; }
  if [ $((round % 2)) = 1 ]; then one_query; one_curl; else one_curl; one_query; fi
done
python3 "$work/report.py" whole "one --query" "curl -s" "$work/ours" "$work/peer" 2 || failed=1
: > "$work/ours"; : > "$work/peer"
for round in $(seq 15); do
  record() { measure "$build/app/ziventa" --record >> "$work/ours"; }
  ten_curl() { measure curl -s --no-progress-meter --parallel -K "$work/ten.config" >> "$work/peer"; }
  if [ $((round % 2)) = 1 ]; then record; ten_curl; else ten_curl; record; fi
done
python3 "$work/report.py" whole "--record of ten watched numbers" "curl --parallel" "$work/ours" "$work/peer" - || failed=1
unset XDG_STATE_HOME

# Memory alone, answered at once.
seq 100000 100999 > "$work/small"
seq 100000 199999 > "$work/large"
read -r _ _ small_kib small_code < <(run_ziventa "$work/small" 8 "$work/state-small")
read -r _ _ large_kib large_code < <(run_ziventa "$work/large" 8 "$work/state-large")
[ "$small_code" = 0 ] && [ "$large_code" = 0 ] || { echo "ziventa failed: exit $small_code, $large_code" >&2; failed=1; }
python3 "$work/report.py" memory "$small_kib" "$large_kib" || failed=1
exit $failed
