#!/usr/bin/env bash
# Builds the queue driver and tarnel-cli in Release and times many small files down and up
# through the transfer queue and tarnel-cli beside lftp mirror, against the private vsftpd of
# ftp_throughput.py. Extra arguments go to queue_manyfiles.py (for example --count 200 --repeat 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
"$root/scripts/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
TARNEL_VSFTPD=$("$root/scripts/ensure-vsftpd.sh")
export TARNEL_VSFTPD
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BENCH=ON >/dev/null
cmake --build "$root/build/bench" --target tarnel-queuedl tarnel-cli
exec /usr/bin/python3 "$root/bench/queue_manyfiles.py" --driver "$root/build/bench/bench/tarnel-queuedl" \
    --cli "$root/build/bench/src/cli/tarnel-cli" "$@"
