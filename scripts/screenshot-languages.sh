#!/usr/bin/env bash
# Makes docs/history-en.png, docs/history-zh_CN.png and docs/history-zh_TW.png:
# the history window in each language the program has, over the same lookups,
# on a private display; and docs/history-by-day.png and docs/history-compare.png:
# two zones of very different sizes over twelve days (their lookups made under
# faketime), by day and compared by their change since the start. The lookups are made first against a stand-in for the
# zone's service on 127.0.0.1, in a network and mount namespace of its own
# (root), where /etc/hosts sends the zone's hosts to loopback, so nothing
# leaves the machine. The catalogs are the build's.
# usage: scripts/screenshot-languages.sh [BUILD_FOLDER]   (build by default)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)

if [ -z "${ZIVENTA_SCREENSHOT_INSIDE:-}" ]; then
  exec unshare --net --mount -- env ZIVENTA_SCREENSHOT_INSIDE=1 bash "$0" "$build"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  umount /etc/hosts 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up
echo "127.0.0.1 localhost g.qzone.qq.com user.qzone.qq.com" >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

# The stand-in service: values that grow at each lookup, and an empty page for the rest.
/usr/bin/python3 - <<'PY' &
import http.server
calls = [0]
class Zone(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b""
        if self.path.startswith("/fcg-bin/cgi_emotion_list.fcg"):
            calls[0] += 1
            n = calls[0]
            if "uin=12345" in self.path:  # a small zone, for the comparison
                body = ('_Callback({"visitcount":%d,"dayvisit":%d,"sun":%d,"rain":12,"love":30,"level":2,});'
                        % (2480 + 3 * n + (n % 5) * 2, 3 + n % 7, 40 + n // 4)).encode()
            else:
                body = ('_Callback({"visitcount":%d,"dayvisit":%d,"sun":%d,"rain":64,"love":128,"level":5,});'
                        % (98700 + 37 * n + (n % 3) * 11, 10 + 9 * (n % 11), 300 + 5 * n)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", 80), Zone).serve_forever()
PY
pids+=($!)
sleep 0.5

export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
for _ in 1 2 3 4 5 6; do
  "$build/app/ziventa" --query 10001 88888 >/dev/null
  sleep 1
done
"$build/app/ziventa" --watch 10001

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
pids+=("$xvfb")
read -r display <&3
export DISPLAY=:$display NO_AT_BRIDGE=1 LANG=C.UTF-8 ZIVENTA_LOCALEDIR=$build/locale GSETTINGS_BACKEND=memory
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# shoot NAME LANGUAGE TITLE [NUMBER...]: the history window's frame as docs/history-NAME.png.
shoot() {
  local name=$1 language=$2 title=$3
  shift 3
  LANGUAGE=$language "$build/app/ziventa" --show-history "$@" >/dev/null 2>&1 &
  program=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "the $name history window did not show" >&2; exit 1; }
  sleep 2  # the chart drawn, and the window manager's last placing
  xdotool mousemove 0 0
  frame=$(xwininfo -tree -id "$window" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  import -window "$frame" "$here/docs/history-$name.png"
  echo "wrote $here/docs/history-$name.png"
  kill "$program"
  wait "$program" 2>/dev/null || true
}

# LANGUAGE picks the catalog; C.UTF-8 is a locale every system has.
for shot in "en:Ziventa Lookup History" "zh_CN:Ziventa 查询历史" "zh_TW:Ziventa 查詢歷史"; do
  rm -rf "$XDG_CONFIG_HOME/ziventa"  # each opens where a first start puts it
  shoot "${shot%%:*}" "${shot%%:*}" "${shot#*:}"
done

# Twelve days of two zones, one near 98,765 views and one near 2,500, looked up
# twice a day: the days' gains, and the lines compared by their change.
export XDG_STATE_HOME=$work/days
mkdir -p "$XDG_STATE_HOME"
for day in $(seq -w 1 12); do
  for hour in 09 21; do
    faketime -f "@2026-12-$day $hour:00:00" "$build/app/ziventa" --query 88888 12345 >/dev/null
  done
done
for view in "by-day:View=1" "compare:Compare=1"; do
  rm -rf "$XDG_CONFIG_HOME/ziventa"
  mkdir -p "$XDG_CONFIG_HOME/ziventa"
  printf '[HistoryWindow]\n%s\n' "${view#*:}" >"$XDG_CONFIG_HOME/ziventa/ziventa.conf"
  shoot "${view%%:*}" en "Ziventa Lookup History" 88888 12345
done
