#!/usr/bin/env bash
# vsftpd for the FTPS tests and benchmarks. Debian will not install it beside ProFTPD (both
# claim ftp-server), so when it is not installed its package is unpacked into build/tools
# instead, where the tests and bench/ftps.sh look for it. Prints the program's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -x /usr/sbin/vsftpd ]; then
    echo /usr/sbin/vsftpd
    exit 0
fi
tools="$root/build/tools"
program="$tools/vsftpd/usr/sbin/vsftpd"
if [ ! -x "$program" ]; then
    "$root/scripts/ensure-packages.sh" libwrap0 libcap2 libpam0g libssl3 >&2
    mkdir -p "$tools/deb"
    (cd "$tools/deb" && rm -f vsftpd_*.deb && { apt-get download vsftpd >&2 || { apt-get update -qq >&2 && apt-get download vsftpd >&2; }; })
    dpkg-deb -x "$tools"/deb/vsftpd_*.deb "$tools/vsftpd"
fi
echo "$program"
