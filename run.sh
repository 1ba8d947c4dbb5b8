#!/usr/bin/env bash
# Builds Tarnel (release) into build/run and starts the desktop program with the given
# arguments, e.g. ./run.sh ftp://user:password@host:21/folder
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
source "$root/scripts/packages.sh"
"$root/scripts/ensure-packages.sh" "${BUILD_PACKAGES[@]}" >&2
cmake -S "$root" -B "$root/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/run" --target tarnel tarnel-cli >&2
cp "$root/build/run/src/app/tarnel" "$root/build/run/tarnel"
exec "$root/build/run/tarnel" "$@"
