#!/usr/bin/env bash
# Builds tarnel-cli in Release and times a 1 GiB download from ProFTPD with mod_digest with
# and without verification, beside lftp get followed by sha256sum, in one run.
# Extra arguments go to verify_compare.py (for example --size 256 --repeat 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
"$root/scripts/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" proftpd-core
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BENCH=ON >/dev/null
cmake --build "$root/build/bench" --target tarnel-cli
exec /usr/bin/python3 "$root/bench/verify_compare.py" --cli "$root/build/bench/src/cli/tarnel-cli" "$@"
