#!/usr/bin/env bash
# Builds the libssh and libssh2 SFTP probes and times them beside curl, lftp and OpenSSH's sftp
# on a private sshd. Extra arguments go to sftp_libs.py (--size, --files, --rounds, --clients).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/ensure-packages.sh" g++ python3 libssh-dev libssh2-1-dev openssh-client curl lftp
"$root/scripts/ensure-sshd.sh" >/dev/null
out="$root/build/sftp-bench"
mkdir -p "$out"
g++ -std=c++20 -O2 -Wall -Wextra -o "$out/sftp_libs_ssh" "$root/bench/sftp_libs_ssh.cpp" -lssh
g++ -std=c++20 -O2 -Wall -Wextra -o "$out/sftp_libs_ssh2" "$root/bench/sftp_libs_ssh2.cpp" -lssh2
exec /usr/bin/python3 "$root/bench/sftp_libs.py" --bin "$out" "$@"
