#!/usr/bin/env bash
# OpenSSH's sshd for the SFTP tests and benchmarks, which start their own on 127.0.0.1 through
# tests/support/sftpd.py; the system's service is never started. Prints the program's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" openssh-server >&2
# The privilege separation folder: Debian makes it only when its service starts, and /run
# is emptied at boot. sftpd.py makes it too; not root, sshd does not need it.
[ "$(id -u)" -ne 0 ] || install -d -m 0755 /run/sshd
echo /usr/sbin/sshd
