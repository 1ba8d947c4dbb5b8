#!/usr/bin/env bash
# Takes docs/screenshot.png: Tarnel under Xvfb, connected to a pyftpdlib server on
# 127.0.0.1 with a download of a large file running slowly in the queue; then
# docs/sitemanager.png and docs/connectdialog.png of the site manager and the connect
# dialog over a few stored sites; then docs/transfer.png, a folder upload under way; the
# options window's connection, display and proxy pages (docs/options-*.png); the manual
# transfer window (docs/manualtransfer.png); the text editor (docs/editor.png); the
# synchronisation window (docs/sync.png); the certificate window (docs/certificate.png); last,
# on a 1400x900 screen, docs/firststart.png and docs/queue-running.png at the size of a first
# start.
# "scripts/screenshot.sh first-start" takes only the last two, "scripts/screenshot.sh sync"
# only docs/sync.png, "scripts/screenshot.sh certificate" only docs/certificate.png,
# "scripts/screenshot.sh help" only docs/about.png and docs/help.png.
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
# A site file with two folders and three sites (user names and passwords left empty, which
# the cipher keeps empty), one of them the server above with a few connections counted.
/usr/bin/python3 - "$TARNEL_HOME/FtpSites.SMF" "$port" <<'PY'
import struct, sys
out = bytearray(b"TNSM" + struct.pack("<HiI", 261, 0, 5))
def text(s):
    b = s.encode()
    return struct.pack("<H", len(b)) + b
def entry(folder, level, name, host="", port=21, remote="", passive=1, stats=(0, 0, 0.0, -1.0)):
    connects, tries, seconds, last = stats
    e = struct.pack("<?i", folder, level) + text(name) + text("") + text(host) + struct.pack("<i", port)
    e += text("") + text("") + text(remote) + text("") + struct.pack("<???", True, False, passive)
    e += struct.pack("<iIid", 3, 52000, 0, 4.0) + struct.pack("<iIid", 41, 9300000, 0, 12.5)
    e += struct.pack("<iidd", connects, tries, seconds, last)
    e += struct.pack("<ii", 0, 0) + text("") + struct.pack("<i", 21) + text("") + text("")
    e += struct.pack("<8i", 0, 60, 2, 5, 0, 120, 2, 5)
    return e
port = int(sys.argv[2])
out += entry(True, 0, "公司")
out += entry(False, 1, "演示服务器", "127.0.0.1", port, "/docs", 1, (12, 14, 5025.0, 46368.6))
out += entry(False, 1, "文件备份", "backup.example.net")
out += entry(True, 0, "开源镜像")
out += entry(False, 1, "镜像站", "mirror.example.org", 21, "/pub")
out += struct.pack("<I", 0xBB4A41AB)
open(sys.argv[1], "wb").write(out)
PY
"$root/build/run/src/app/tarnel-queuefile" "$TARNEL_HOME/Tarnel.QFL" \
    "127.0.0.1" "$port" demo demo /big.iso "$work/local/big.iso" $((12 * 1024 * 1024)) \
    /readme.txt "$work/local/readme.txt" 25

# docs/firststart.png: a fresh profile (only its local folder set) on a 1400x900 screen,
# connected to the server; docs/queue-running.png: the same size with the large download of
# the queue running at 256 KB/s. Nothing is saved in between, so both are first starts.
first_start_shots() {
    export DISPLAY=:96
    Xvfb "$DISPLAY" -screen 0 1400x900x24 -nolisten tcp &
    pids+=($!)
    sleep 2
    export TARNEL_HOME="$work/home3"
    mkdir -p "$TARNEL_HOME"
    printf '[Options]\nLocalFolder=%s\n' "$work/local" > "$TARNEL_HOME/Tarnel.ini"
    QT_QPA_PLATFORM=xcb "$root/build/run/src/app/tarnel" "ftp://demo:demo@127.0.0.1:$port/" &
    pids+=($!)
    sleep 5
    mkdir -p "$root/docs"
    import -window root "$root/docs/firststart.png"
    echo "wrote $root/docs/firststart.png"
    kill "${pids[-1]}" 2>/dev/null || true
    sleep 2

    printf '[Options]\nLocalFolder=%s\nDownloadSpeedLimit=256\n' "$work/local" > "$TARNEL_HOME/Tarnel.ini"
    rm -f "$work/local/big.iso"
    "$root/build/run/src/app/tarnel-queuefile" "$TARNEL_HOME/Tarnel.QFL" \
        "127.0.0.1" "$port" demo demo /big.iso "$work/local/big.iso" $((12 * 1024 * 1024))
    QT_QPA_PLATFORM=xcb "$root/build/run/src/app/tarnel" "ftp://demo:demo@127.0.0.1:$port/" &
    pids+=($!)
    sleep 5
    # 开始队列 on the main tool bar of the centred window.
    xdotool mousemove 370 92 click 1
    sleep 8
    import -window root "$root/docs/queue-running.png"
    echo "wrote $root/docs/queue-running.png"
    kill "${pids[-1]}" 2>/dev/null || true
}
# docs/sync.png: the synchronisation window (F7) comparing both ways a local folder and a server
# folder that differ in every way it knows: names on one side only, a newer and an older copy,
# another size, a name in another case, folders. TARNEL_BIN may name another build's binary.
sync_shot() {
    local display=$1 bin=${TARNEL_BIN:-$root/build/run/src/app/tarnel}
    export DISPLAY=$display
    export TARNEL_HOME="$work/home-sync"
    local here="$work/synclocal" there="$work/ftp/site"
    mkdir -p "$TARNEL_HOME" "$here/照片" "$here/drafts" "$there/backup" "$there/照片"
    printf 'local notes, rewritten today\n' > "$here/notes.txt"
    printf 'old notes\n' > "$there/notes.txt"
    printf 'report v1\n' > "$here/report.pdf"
    printf 'report v2 from the server\n' > "$there/report.pdf"
    printf 'same\n' | tee "$here/index.html" > "$there/index.html"
    printf 'readme\n' | tee "$here/README" > "$there/readme"
    printf 'only here\n' > "$here/budget.ods"
    printf 'only there\n' > "$there/changelog.txt"
    printf 'bigger here, same day\n' > "$here/style.css"
    printf 'css\n' > "$there/style.css"
    touch -d '3 days ago' "$there/notes.txt" "$here/report.pdf"
    touch -d '1 day ago' "$here/notes.txt" "$there/report.pdf"
    touch -d '2 days ago 12:00' "$here/index.html" "$there/index.html" "$here/README" "$there/readme" \
        "$here/style.css" "$there/style.css"
    printf '[Options]\nDefaultFolder=%s\n[Settings]\nX=0\nY=0\nCX=1024\nCY=720\n' "$here" > "$TARNEL_HOME/Tarnel.ini"
    QT_QPA_PLATFORM=xcb "$bin" "ftp://demo:demo@127.0.0.1:$port/site" &
    pids+=($!)
    sleep 6
    xdotool key F7
    local win
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarnel 同步文件夹$' | head -1)
    xdotool windowfocus --sync "$win"
    # The focus starts on the checked direction; two steps down compare both ways.
    xdotool key Down Down
    sleep 1
    mkdir -p "$root/docs"
    import -window "$win" "$root/docs/sync.png"
    echo "wrote $root/docs/sync.png"
    xdotool key Escape
    kill "${pids[-1]}" 2>/dev/null || true
    sleep 2
}
# docs/certificate.png: the certificate window, as an ftps:// address meets a certificate that
# no authority vouches for (a self-signed one made here).
certificate_shot() {
    local display=$1 bin=${TARNEL_BIN:-$root/build/run/src/app/tarnel}
    export DISPLAY=$display
    export TARNEL_HOME="$work/home-cert"
    mkdir -p "$TARNEL_HOME" "$work/tls"
    openssl req -x509 -newkey rsa:2048 -nodes -days 365 -keyout "$work/tls/key.pem" -out "$work/tls/cert.pem" \
        -subj "/CN=ftp.example.test/O=Tarnel sample" 2>/dev/null
    local tlsport
    tlsport=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    /usr/bin/python3 - "$work/ftp" "$tlsport" "$work/tls" <<'PY' &
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_FTPHandler
from pyftpdlib.servers import FTPServer
auth = DummyAuthorizer()
auth.add_user("demo", "demo", sys.argv[1], perm="elr")
TLS_FTPHandler.authorizer = auth
TLS_FTPHandler.certfile = sys.argv[3] + "/cert.pem"
TLS_FTPHandler.keyfile = sys.argv[3] + "/key.pem"
FTPServer(("127.0.0.1", int(sys.argv[2])), TLS_FTPHandler).serve_forever()
PY
    pids+=($!)
    sleep 2
    printf '[Settings]\nX=0\nY=0\nCX=1024\nCY=720\n' > "$TARNEL_HOME/Tarnel.ini"
    QT_QPA_PLATFORM=xcb "$bin" "ftps://demo:demo@127.0.0.1:$tlsport/" &
    pids+=($!)
    local win
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^证书$' | head -1)
    sleep 1
    mkdir -p "$root/docs"
    import -window "$win" "$root/docs/certificate.png"
    echo "wrote $root/docs/certificate.png"
    xdotool key Escape
    sleep 1
    kill "${pids[-1]}" "${pids[-2]}" 2>/dev/null || true
    sleep 2
}
# docs/about.png, the 关于 box, and docs/help.png, the help page of 帮助主题 as a browser shows it
# (headless Chromium). TARNEL_BIN may name another build's binary; the help page is the one made
# beside that build.
help_shots() {
    local display=$1 bin=${TARNEL_BIN:-$root/build/run/src/app/tarnel}
    export DISPLAY=$display
    export TARNEL_HOME="$work/home-help"
    mkdir -p "$TARNEL_HOME"
    QT_QPA_PLATFORM=xcb "$bin" &
    pids+=($!)
    timeout 20 xdotool search --sync --onlyvisible --name '^Tarnel$' >/dev/null
    sleep 2
    xdotool key alt+h
    sleep 1
    xdotool key a
    local win
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^关于$' | head -1)
    sleep 1
    import -window "$win" "$root/docs/about.png"
    echo "wrote $root/docs/about.png"
    xdotool key Escape
    kill "${pids[-1]}" 2>/dev/null || true
    local page
    page=$(cd "$(dirname "$bin")/../.." && pwd)/help/index.html
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1024,1100 \
        --screenshot="$root/docs/help.png" "file://$page" 2>/dev/null
    echo "wrote $root/docs/help.png"
}
# One shot alone, on a screen of its own.
shot_alone() {
    Xvfb "$1" -screen 0 1024x720x24 -nolisten tcp &
    pids+=($!)
    sleep 2
    "$2" "$1"
    exit 0
}
if [[ ${1:-} == first-start ]]; then
    first_start_shots
    exit 0
fi
if [[ ${1:-} == certificate ]]; then
    shot_alone :94 certificate_shot
fi
if [[ ${1:-} == sync ]]; then
    shot_alone :95 sync_shot
fi
if [[ ${1:-} == help ]]; then
    shot_alone :93 help_shots
fi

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

# The site manager (文件 > 站点管理器) with the demo site selected in its folder.
xdotool key alt+f
sleep 1
xdotool key s
sleep 2
xdotool key Down Down Down
sleep 1
import -window "$(timeout 20 xdotool search --sync --onlyvisible --name '^站点管理器$' | head -1)" "$root/docs/sitemanager.png"
echo "wrote $root/docs/sitemanager.png"
xdotool key Escape
sleep 1

# The connect dialog (the connect button) with a stored host typed in: the dialog fills in
# the site's settings.
xdotool mousemove 22 48 click 1
sleep 2
xdotool type --delay 50 "127.0.0.1"
sleep 1
import -window "$(timeout 20 xdotool search --sync --onlyvisible --name '^连接到$' | head -1)" "$root/docs/connectdialog.png"
echo "wrote $root/docs/connectdialog.png"
xdotool key Escape
sleep 1

# docs/transfer.png: a folder upload under way. A fresh profile uploads at 64 KB/s; the upload
# is paused once (the queue falls idle, so the remote pane asks for a refresh) and started
# again, so the rows run with their gauges beside the stale remote pane.
kill "${pids[-1]}" 2>/dev/null || true
sleep 2
export TARNEL_HOME="$work/home2"
mkdir -p "$TARNEL_HOME" "$work/local/photos/2024/夏天" "$work/local/photos/2024/empty"
for n in a b c; do head -c $((3 * 1024 * 1024)) /dev/urandom > "$work/local/photos/2024/夏天/img_$n.jpg"; done
head -c $((2 * 1024 * 1024)) /dev/urandom > "$work/local/photos/cover.png"
cat > "$TARNEL_HOME/Tarnel.ini" <<INI
[Options]
RememberWindow=1
UploadSpeedLimit=64
DefaultFolder=$work/local
[Settings]
X=0
Y=0
CX=1024
CY=720
HST=110
HSB=150
INI
QT_QPA_PLATFORM=xcb "$root/build/run/src/app/tarnel" "ftp://demo:demo@127.0.0.1:$port/" &
pids+=($!)
sleep 5
# The "photos" row of the local pane, then the upload button between the panes.
xdotool mousemove 45 293 click 1
sleep 1
xdotool mousemove 510 329 click 1
sleep 6
# 队列 > 全部暂停, then 开始队列 on the main tool bar.
xdotool key alt+q
sleep 1
xdotool key Down Return
sleep 3
xdotool mousemove 230 48 click 1
sleep 6
import -window root "$root/docs/transfer.png"
echo "wrote $root/docs/transfer.png"

# The options window (the main tool bar's "选项"): its first page, then "显示" and
# "代理服务器或防火墙" chosen in the page list, which has the focus.
xdotool mousemove 360 48 click 1
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tarnel 选项$' | head -1)
xdotool windowfocus --sync "$win"
sleep 1
import -window "$win" "$root/docs/options-general.png"
xdotool key Down Down Down Down Down Down Down Down Down
sleep 1
import -window "$win" "$root/docs/options-display.png"
xdotool key Up Up Up Up
sleep 1
import -window "$win" "$root/docs/options-proxy.png"
echo "wrote $root/docs/options-general.png, options-display.png, options-proxy.png"
xdotool key Escape
sleep 1

# docs/manualtransfer.png: the manual transfer window (F6) over the current connection, with a
# remote file typed in.
xdotool key F6
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^手动文件传输$' | head -1)
xdotool windowfocus --sync "$win"
xdotool key Tab Tab Tab
xdotool type --delay 30 "/docs/guide.txt"
sleep 1
import -window "$win" "$root/docs/manualtransfer.png"
echo "wrote $root/docs/manualtransfer.png"
xdotool key Escape

# docs/editor.png: the text editor on a local file in the legacy Chinese encoding with CR LF
# line ends, opened through the local pane's pop-up menu ("查看或编辑(&V)").
kill "${pids[-1]}" 2>/dev/null || true
sleep 2
export TARNEL_HOME="$work/home3"
mkdir -p "$TARNEL_HOME" "$work/notes"
printf '# 服务器维护说明\r\n\r\n1. 每周日凌晨两点备份 /var/www。\r\n2. 上传前先检查磁盘空间。\r\n3. 日志保留三十天。\r\n\r\nTarnel sample text.\r\n' \
    | iconv -f UTF-8 -t GB18030 > "$work/notes/说明.txt"
cat > "$TARNEL_HOME/Tarnel.ini" <<INI
[Options]
RememberWindow=1
DefaultFolder=$work/notes
DefaultEditor=*
[Settings]
X=0
Y=0
CX=1024
CY=720
HST=110
HSB=150
INI
QT_QPA_PLATFORM=xcb "$root/build/run/src/app/tarnel" &
pids+=($!)
sleep 5
# The file's row (below ".."), then the pop-up menu by its key and the item by its accelerator.
xdotool mousemove 45 293 click 1
sleep 1
xdotool key Menu
sleep 1
xdotool key v
sleep 3
xdotool key ctrl+End
sleep 1
import -window "$(timeout 20 xdotool search --sync --onlyvisible --name 'Tarnel 文本编辑器$' | head -1)" "$root/docs/editor.png"
echo "wrote $root/docs/editor.png"
kill "${pids[-1]}" 2>/dev/null || true
sleep 2
sync_shot "$DISPLAY"
certificate_shot "$DISPLAY"
help_shots "$DISPLAY"
first_start_shots
