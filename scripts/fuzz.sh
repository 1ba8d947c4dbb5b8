#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build/fuzz and runs each one.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target name ...]
#        scripts/fuzz.sh --check   each target on its seeds and a few thousand inputs (test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
"$root/scripts/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
check=false
if [ "${1:-}" = --check ]; then
    check=true
    shift
fi
seconds=${1:-60}
shift || true
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_CXX_COMPILER=clang++ -DTARNEL_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzzers
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for exe in "$build"/fuzz/fuzz_*; do
        [ -f "$exe" ] && [ -x "$exe" ] && targets+=("$(basename "$exe")")
    done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The seed folder of target $1 in the repository, if it has one, into the array `seeds`.
find_seeds() {
    seeds=()
    [ -d "$root/fuzz/corpus/${1#fuzz_}" ] && seeds=("$root/fuzz/corpus/${1#fuzz_}")
    return 0
}

if $check; then
    # A fresh corpus each time and a fixed random seed: the same code always runs the same inputs.
    work=$(mktemp -d "$build/check.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    for target in "${targets[@]}"; do
        mkdir -p "$work/$target"
        find_seeds "$target"
        log="$work/$target.log"
        if ! (cd "$work" && TARNEL_FUZZ_SEEDS="$work/$target" "$build/fuzz/$target" "$work/$target" \
                "${seeds[@]}" -runs=3000 -seed=1 -max_len=4096 -artifact_prefix="$build/" \
                -print_final_stats=1 >"$log" 2>&1); then
            tail -n 40 "$log"
            echo "fuzz check: $target failed (inputs in $build/crash-*)"
            exit 1
        fi
        echo "fuzz check: $target $(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)"
    done
    exit 0
fi

for target in "${targets[@]}"; do
    # New inputs go to a working corpus, so the seeds in the repository stay as they are.
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    find_seeds "$target"
    echo "== $target for ${seconds}s"
    (cd "$build" && TARNEL_FUZZ_SEEDS="$corpus" "$build/fuzz/$target" "$corpus" "${seeds[@]}" \
        -max_len=4096 -artifact_prefix="$build/" -max_total_time="$seconds" -print_final_stats=1 2>&1 | tail -n 30)
done
