#!/usr/bin/env bash
# Many lookups from the command line against curl fetching the same addresses,
# in one run, against a local stand-in service that answers each request after
# 20 ms. The program names the zone's real hosts, so the run is in a network
# namespace of its own (loopback only, needs root) with a hosts file that maps
# them to 127.0.0.1: nothing leaves the machine.
#   usage: batch_bench.sh BUILD [NUMBERS] [JOBS]
# Prints throughput against curl --parallel (wanted at least 0.9), CPU time a
# lookup, and peak memory for 100,000 numbers against 1,000 (wanted at most
# 1.2); exits 1 when a ratio misses or a run fails.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
numbers=${2:-10000}
jobs=${3:-8}

if [ "${ZIVENTA_BENCH_INSIDE:-}" != 1 ]; then
  exec unshare --net --mount -- env ZIVENTA_BENCH_INSIDE=1 bash "$0" "$build" "$numbers" "$jobs"
fi

work=$(mktemp -d)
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
# Lookups are kept, as they would be, in a state folder of the run's own.
export XDG_STATE_HOME="$work/state"

"$build/bench/stand_in_service" 80 20 > "$work/service.out" &
service=$!
for _ in $(seq 100); do grep -q ready "$work/service.out" 2>/dev/null && break; sleep 0.05; done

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
run_ziventa() {  # NUMBERS_FILE
  measure bash -c "exec \"$build/app/ziventa\" --query - --jobs $jobs --quiet < \"$1\""
}

read -r ours ours_cpu ours_kib ours_code < <(run_ziventa "$work/numbers")
read -r peer peer_cpu peer_kib peer_code < <(measure curl -s --no-progress-meter --parallel --parallel-max "$jobs" -K "$work/curl.config")
failed=0
[ "$ours_code" = 0 ] || { echo "ziventa failed: exit $ours_code" >&2; failed=1; }
[ "$peer_code" = 0 ] || { echo "curl failed: exit $peer_code" >&2; failed=1; }

seq 100000 100999 > "$work/small"
seq 100000 199999 > "$work/large"
# Memory alone: the stand-in answers at once for these.
kill "$service"; wait "$service" 2>/dev/null || true
"$build/bench/stand_in_service" 80 0 > "$work/service.out" &
service=$!
for _ in $(seq 100); do grep -q ready "$work/service.out" 2>/dev/null && break; sleep 0.05; done
read -r _ _ small_kib small_code < <(run_ziventa "$work/small")
read -r _ _ large_kib large_code < <(run_ziventa "$work/large")

python3 - "$numbers" "$jobs" "$ours" "$ours_cpu" "$peer" "$peer_cpu" "$small_kib" "$large_kib" <<'PY' || failed=1
import sys
n, jobs = int(sys.argv[1]), int(sys.argv[2])
ours, ours_cpu, peer, peer_cpu = map(float, sys.argv[3:7])
small, large = map(int, sys.argv[7:9])
throughput = (n / ours) / (n / peer)
memory = large / small
print(f"{n} numbers, {jobs} at once, each answered after 20 ms")
print(f"ziventa --query: {ours:.2f} s, {n / ours:.0f} lookups/s, CPU {ours_cpu / n * 1e6:.0f} us a lookup")
print(f"curl --parallel: {peer:.2f} s, {n / peer:.0f} fetches/s, CPU {peer_cpu / n * 1e6:.0f} us a fetch")
ok = True
def wanted(what, value, at_least, limit):
    global ok
    good = value >= limit if at_least else value <= limit
    ok = ok and good
    print(f"{what}: {value:.2f} (wanted at {'least' if at_least else 'most'} {limit}){'' if good else '  MISSED'}")
wanted("throughput against curl", throughput, True, 0.9)
print(f"peak memory: 1,000 numbers {small / 1024:.1f} MiB, 100,000 numbers {large / 1024:.1f} MiB")
wanted("peak memory, 100,000 numbers against 1,000", memory, False, 1.2)
sys.exit(0 if ok else 1)
PY
exit $failed
