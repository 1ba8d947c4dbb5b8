#!/usr/bin/env bash
# Builds tarnel-cli in Release and times FTPS downloads and uploads of a large file beside
# curl --ssl-reqd and lftp on a private vsftpd. Extra arguments go to ftps.py (--size, --repeat).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
"$root/scripts/ensure-packages.sh" "${BUILD_PACKAGES[@]}" curl lftp openssl
TARNEL_VSFTPD=$("$root/scripts/ensure-vsftpd.sh")
export TARNEL_VSFTPD
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BENCH=ON >/dev/null
cmake --build "$root/build/bench" --target tarnel-cli
exec /usr/bin/python3 "$root/bench/ftps.py" --cli "$root/build/bench/src/cli/tarnel-cli" "$@"
