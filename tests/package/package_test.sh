#!/usr/bin/env bash
# Makes the Debian package from a build folder, checks it as Debian's tools do,
# unpacks it into a throw-away root and starts the program found there.
# usage: package_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
work=$(mktemp -d)
xvfb=
program=
cleanup() {
  [ -n "$program" ] && kill -9 "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in fonts-noto-cjk libwxgtk3.2 libcurl4 libsqlite3-0 libicu libxlsxwriter4; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed"
done

# Errors and warnings both fail; lintian's notes about running as root do not.
lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian"

root=$work/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate --no-hints "$root/usr/share/applications/example.ziventa.Ziventa.desktop" || fail "desktop entry"
grep -qx 'Categories=Network;Monitor;' "$root/usr/share/applications/example.ziventa.Ziventa.desktop" || fail "categories"
grep -q '^License: Expat$' "$root/usr/share/doc/ziventa/copyright" || fail "the licence in copyright"
grep -q '<project_license>MIT</project_license>' "$root/usr/share/metainfo/example.ziventa.Ziventa.metainfo.xml" ||
  fail "the licence in the metainfo"
grep -q '^Name\[zh_CN\]=' "$root/usr/share/applications/example.ziventa.Ziventa.desktop" || fail "Chinese name"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.ziventa.Ziventa.metainfo.xml" >/dev/null ||
  fail "metainfo"
for size in 16 32 48 64 128; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/ziventa.png
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "icon $size"
done
grep -qx 'Exec=ziventa --show-history' "$root/usr/share/applications/example.ziventa.Ziventa.desktop" ||
  fail "the history's desktop action"

# The recording units: installed, not enabled, and accepted by systemd. It
# finds ziventa on its own search path; the copies checked name the unpacked one.
units=$root/usr/lib/systemd/user
[ -f "$units/ziventa-record.service" ] && [ -f "$units/ziventa-record.timer" ] || fail "the recording units"
[ ! -e "$root/etc" ] || fail "the package installs into /etc"
dpkg-deb -e "$deb" "$work/control"
[ ! -e "$work/control/postinst" ] || fail "the package runs something on install"
mkdir -p "$work/units"
sed "s|^ExecStart=ziventa |ExecStart=$root/usr/bin/ziventa |" "$units/ziventa-record.service" >"$work/units/ziventa-record.service"
cp "$units/ziventa-record.timer" "$work/units/"
(cd "$work/units" && systemd-analyze verify --man=no ./ziventa-record.timer ./ziventa-record.service) ||
  fail "systemd-analyze verify"
for line in OnCalendar=hourly Persistent=true RandomizedDelaySec=10min WantedBy=timers.target; do
  grep -qx "$line" "$units/ziventa-record.timer" || fail "timer lacks $line"
done
grep -qx 'ExecStart=ziventa --record' "$units/ziventa-record.service" || fail "the service does not run ziventa --record"

# What the service does: its ExecStart, run as systemd runs it (ziventa found
# on the search path: here the unpacked one first), in a network and mount
# namespace of its own where the zone's host is a stand-in on 127.0.0.1:80.
# A watched number is looked up and recorded as the recording's. Needs root.
[ "$(id -u)" = 0 ] || fail "running the service's command needs root (a network namespace)"
cat >"$work/stand-in.py" <<'PY'
import http.server, sys
class Values(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b'_Callback({"visitcount":1234,"dayvisit":56,"sun":7,"rain":8,"love":9,"level":3,});'
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        with open(sys.argv[1], "a") as asked:
            asked.write(self.path + "\n")
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 80), Values)
open(sys.argv[2], "w").close()
server.serve_forever()
PY
cat >"$work/run-service.sh" <<'SH'
set -euo pipefail
root=$1 work=$2 units=$3
ip link set lo up
echo "127.0.0.1 localhost g.qzone.qq.com user.qzone.qq.com" >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
/usr/bin/python3 "$work/stand-in.py" "$work/asked" "$work/ready" &
standin=$!
trap 'kill $standin' EXIT
for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || { echo "the stand-in did not start" >&2; exit 1; }
export PATH=$root/usr/bin:$PATH XDG_STATE_HOME=$work/service-state
unset DISPLAY WAYLAND_DISPLAY
ziventa --watch 12345
command=$(sed -n 's/^ExecStart=//p' "$units/ziventa-record.service")
$command
ziventa --history --format csv | cut -d, -f1,3,5
SH
recorded=$(unshare --net --mount bash "$work/run-service.sh" "$root" "$work" "$units") ||
  fail "the service's command failed: $recorded"
[ "$recorded" = $'uin,source,visitcount\n12345,record,1234' ] || fail "the service's command recorded '$recorded'"
grep -q 'uin=12345$' "$work/asked" || fail "the stand-in was not asked for 12345"
echo "the service's command recorded a watched number"
man -l "$root/usr/share/man/man1/ziventa.1.gz" 2>&1 | grep -q -- '--query' || fail "man page"

# The unpacked program, with nothing of the build folder beside it.
version=$(env -u DISPLAY "$root/usr/bin/ziventa" --version) || fail "--version exit status"
[ "$version" = "Ziventa 1.0" ] || fail "--version printed '$version'"

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3 || fail "Xvfb did not start"
mkdir -p "$work/data"
DISPLAY=:$display LANG=C.UTF-8 NO_AT_BRIDGE=1 XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_STATE_HOME=$work/state "$root/usr/bin/ziventa" >"$work/out.log" 2>&1 &
program=$!
for _ in $(seq 100); do
  window=$(DISPLAY=:$display xdotool search --onlyvisible --name '^Ziventa  V1.0$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { cat "$work/out.log"; fail "the unpacked program showed no window"; }
kill "$program"
wait "$program" 2>/dev/null || true
program=
echo "the unpacked program showed its window"
