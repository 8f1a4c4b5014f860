#!/usr/bin/env bash
# The memory of the waiter a recording run leaves for the click on its
# notification (ziventa --tell-changes), while it waits, against gdbus monitor
# waiting on the same bus for the same service's signals: a GLib program that
# does nothing but wait there. On a private session bus with the stand-in
# notification service of the tests, which keeps the notification shown.
#   usage: waiter_bench.sh BUILD
# Prints the resident memory (VmRSS) of each, medians of 5 rounds taking
# turns; wanted: the waiter at most 8 MiB. Exits 1 when it misses or fails.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
bus_pid= stand_in=
cleanup() {
  [ -n "$stand_in" ] && kill "$stand_in" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  pkill -f -- "--tell-changes" -U "$(id -u)" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
{ read -r address; read -r bus_pid; } < <(dbus-daemon --fork --print-address=1 --print-pid=1 --config-file="$work/bus.conf")
export DBUS_SESSION_BUS_ADDRESS=$address XDG_RUNTIME_DIR=
/usr/bin/python3 "$source_dir/tests/support/notification_service.py" "$work/log" keep > "$work/stand-in.out" &
stand_in=$!
for _ in $(seq 100); do grep -q ready "$work/stand-in.out" 2>/dev/null && break; sleep 0.05; done
grep -q ready "$work/stand-in.out" || { echo "the stand-in service did not start" >&2; exit 1; }

# A notification of ten numbers, as a recording run hands it over.
printf '10 watched zones changed\0' > "$work/hand-over"
for n in $(seq 100000 100009); do printf '%s: level 4\n' "$n"; done | head -c -1 >> "$work/hand-over"
printf '\0Show the history\0' >> "$work/hand-over"
for n in $(seq 100000 100009); do printf '%s\0' "$n"; done >> "$work/hand-over"

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# VmRSS (KiB) of a process a second after it started waiting, then ended.
waiter() {
  local before after pid
  before=$( (wc -l < "$work/log") 2>/dev/null || echo 0)
  "$build/app/ziventa" --tell-changes < "$work/hand-over" &
  pid=$!
  for _ in $(seq 100); do
    after=$( (wc -l < "$work/log") 2>/dev/null || echo 0)
    [ "$after" -gt "$before" ] && break
    sleep 0.05
  done
  sleep 1
  rss "$pid" >> "$work/ours"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}
peer() {
  local pid
  gdbus monitor --session --dest org.freedesktop.Notifications > /dev/null &
  pid=$!
  sleep 1
  rss "$pid" >> "$work/peer"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}
: > "$work/ours"; : > "$work/peer"
for round in 1 2 3 4 5; do
  if [ $((round % 2)) = 1 ]; then waiter; peer; else peer; waiter; fi
done
python3 - "$work/ours" "$work/peer" <<'PY'
import sys
def median(path):
    values = sorted(int(v) for v in open(path).read().split())
    return values[len(values) // 2]
ours, peer = median(sys.argv[1]), median(sys.argv[2])
print(f"the waiter while it waits: {ours / 1024:.1f} MiB resident; gdbus monitor: {peer / 1024:.1f} MiB "
      f"({ours / peer:.2f} x), medians of 5")
good = ours <= 8 * 1024
print(f"the waiter's resident memory: {ours / 1024:.2f} MiB (wanted at most 8){'' if good else '  MISSED'}")
sys.exit(0 if good else 1)
PY
