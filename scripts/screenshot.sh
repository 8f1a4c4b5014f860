#!/usr/bin/env bash
# Makes docs/screenshot.png: the window with a zone's values filled in, on a
# private display, against a stand-in for the zone's service on 127.0.0.1. It
# runs in a network and mount namespace of its own (root), where /etc/hosts
# sends the zone's hosts to loopback, so nothing leaves the machine.
# usage: scripts/screenshot.sh [BUILD_FOLDER]   (build by default)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
out=$here/docs/screenshot.png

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

# The stand-in service: the statistics of any number, and an empty page for the rest.
/usr/bin/python3 - <<'PY' &
import http.server
BODY = b'_Callback({"visitcount":1234567,"dayvisit":89,"sun":350,"rain":64,"love":128,"level":5,});'
class Zone(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = BODY if self.path.startswith("/fcg-bin/cgi_emotion_list.fcg") else b""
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

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
pids+=("$xvfb")
read -r display <&3
export DISPLAY=:$display LANG=C.UTF-8 NO_AT_BRIDGE=1 XDG_DATA_HOME=$work/data
mkdir -p "$XDG_DATA_HOME"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The number on the command line is typed in and looked up as the window shows.
"$build/app/ziventa" 10001 >/dev/null 2>&1 &
pids+=($!)
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Ziventa  V1.0$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the window did not show" >&2; exit 1; }
sleep 2  # the reply, and the window manager's last placing
xdotool mousemove 0 0
# The frame the window manager drew around the window, title bar included.
frame=$(xwininfo -tree -id "$window" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
import -window "$frame" "$out"
echo "wrote $out"
