#!/usr/bin/env bash
# Takes docs/screenshot.png: Tarnel under Xvfb, connected to a pyftpdlib server on
# 127.0.0.1 with a download of a large file running slowly in the queue.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
"$root/scripts/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}"
cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/run" --target tarnel tarnel-queuefile

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# The server's files: a few small ones, a folder and one large file.
mkdir -p "$work/ftp/docs" "$work/home" "$work/local/photos" "$work/local/src"
for n in report.pdf notes.txt budget.ods; do head -c 20000 /dev/urandom > "$work/local/$n"; done
for n in readme.txt notes.md index.html; do printf 'Tarnel sample %s\n' "$n" > "$work/ftp/$n"; done
printf 'inner\n' > "$work/ftp/docs/guide.txt"
head -c $((12 * 1024 * 1024)) /dev/zero > "$work/ftp/big.iso"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 - "$work/ftp" "$port" <<'PY' &
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
auth = DummyAuthorizer()
auth.add_user("demo", "demo", sys.argv[1], perm="elradfmw")
FTPHandler.authorizer = auth
FTPHandler.passive_ports = range(40000, 40100)
FTPServer(("127.0.0.1", int(sys.argv[2])), FTPHandler).serve_forever()
PY
pids+=($!)

# A profile with a queue: the large download, limited to 256 KB/s so it is still running.
export TARNEL_HOME="$work/home"
cat > "$TARNEL_HOME/Tarnel.ini" <<INI
[Options]
RememberWindow=1
DownloadSpeedLimit=256
DefaultFolder=$work/local
LogEnabled=1
[Settings]
X=0
Y=0
CX=1024
CY=720
HST=110
HSB=120
INI
"$root/build/run/src/app/tarnel-queuefile" "$TARNEL_HOME/Tarnel.QFL" \
    "127.0.0.1" "$port" demo demo /big.iso "$work/local/big.iso" $((12 * 1024 * 1024)) \
    /readme.txt "$work/local/readme.txt" 25

export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1024x720x24 -nolisten tcp &
pids+=($!)
sleep 2
QT_QPA_PLATFORM=xcb "$root/build/run/src/app/tarnel" "ftp://demo:demo@127.0.0.1:$port/" &
pids+=($!)
sleep 5
# Start the queue with the main tool bar's fourth button ("开始队列").
xdotool mousemove 230 48 click 1
sleep 8
mkdir -p "$root/docs"
import -window root "$root/docs/screenshot.png"
echo "wrote $root/docs/screenshot.png"
