#!/usr/bin/env bash
# The folder comparison of the synchronisation window beside `diff -rq` in the same run: two
# local trees of the benchmark's shape (20,000 entries each, a tenth of the names on one side
# only, every fiftieth entry a folder, every seventh file another size) are compared by diff,
# then bench_foldercompare compares the same shape in memory. Prints both times and their ratio.
# Needs a configured build/bench (scripts/bench.sh makes one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$root/build/bench" --target bench_foldercompare >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
for side in ("local", "remote"):
    os.makedirs(os.path.join(work, side))
    for i in range(20000):
        n = i + 20000 if (i % 10 == 0 and side == "local") else i
        name = f"file-{n}" + (".tar.gz" if i % 3 else ".TXT")
        path = os.path.join(work, side, name)
        if i % 50 == 0:
            os.mkdir(path)
            continue
        with open(path, "wb") as f:
            f.write(b"x" * (1000 + i % 97 + (1 if side == "local" and i % 7 == 0 else 0)))
PY
best() {  # the best wall time of three runs, in milliseconds
    local b=""
    for _ in 1 2 3; do
        local s=$(date +%s%N)
        "$@" >/dev/null 2>&1 || true
        local t=$(( ($(date +%s%N) - s) / 1000000 ))
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    echo "$b"
}
sync; cat "$work"/local/* "$work"/remote/* >/dev/null 2>&1 || true  # warm the page cache
diff_ms=$(best diff -rq "$work/local" "$work/remote")
json="$work/bench.json"
"$root/build/bench/bench/bench_foldercompare" --benchmark_out="$json" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$json" "$diff_ms" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
diff_ms = float(sys.argv[2])
print(f"diff -rq over two trees of 20,000 entries: {diff_ms:.0f} ms")
for r in runs:
    ms = r["real_time"] if r["time_unit"] == "ms" else r["real_time"] / 1e6
    print(f"{r['name']}: {ms:.2f} ms, {diff_ms / ms:.0f} x faster than diff -rq")
PY
