#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for its share of SECONDS, each on
# a scratch copy of its committed corpus, so a run never adds files to the
# repository. Fails when a fuzzer finds a crash, a hang, a leak, undefined
# behaviour or a broken property; the input that shows it is kept in
# BUILD_DIR/fuzz-artifacts/ and reproduces with: BUILD_DIR/tests/fuzz/<target> <file>
# The last line sums up, as "fuzz: N passed, N failed".
#   tools/run-fuzzers.sh build/fuzz 30
set -euo pipefail

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build_dir=$(cd "$1" && pwd)
seconds=$2
fuzz_sources="$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz"
targets=(fuzz_numbers fuzz_exptable fuzz_statefile fuzz_arithmetic fuzz_statelinks fuzz_statekills
         fuzz_windowsnames fuzz_typinglimit)

share=$((seconds / ${#targets[@]}))
[ "$share" -ge 1 ] || share=1
artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"
scratch=$(mktemp -d)
# The fuzzers' own temporary files, on a memory file system where there is one.
if [ -w /dev/shm ]; then
    fuzz_tmp=$(mktemp -d -p /dev/shm)
else
    fuzz_tmp=$(mktemp -d)
fi
trap 'rm -rf "$scratch" "$fuzz_tmp"' EXIT
export TMPDIR="$fuzz_tmp"

failed=()
for target in "${targets[@]}"; do
    binary="$build_dir/tests/fuzz/$target"
    if [ ! -x "$binary" ]; then
        echo "$binary is missing: build the preset fuzz first" >&2
        exit 2
    fi
    cp -r "$fuzz_sources/corpus/$target" "$scratch/$target"
    options=(-max_total_time="$share" -timeout=10 -print_final_stats=1
             -artifact_prefix="$artifacts/$target-")
    if [ -f "$fuzz_sources/$target.dict" ]; then
        options+=(-dict="$fuzz_sources/$target.dict")
    fi
    if [ "$target" = fuzz_statefile ]; then
        # Past the 1 MiB that Open reads (kStateLineBound), by one piece.
        options+=(-max_len=$((1024 * 1024 + 64 * 1024)))
    fi

    echo "Fuzzing $target for ${share} s"
    log="$scratch/$target.log"
    if "$binary" "${options[@]}" "$scratch/$target" >"$log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" | sed 's/^/    /'
    else
        tail -n 40 "$log" >&2
        echo "$target FAILED; the input that shows it is in $artifacts/" >&2
        failed+=("$target")
    fi
done

# The last line has one fixed form, so that CI logs close on a line to grep for.
passed=$((${#targets[@]} - ${#failed[@]}))
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzers that found a fault: ${failed[*]}" >&2
else
    echo "All fuzzers passed"
fi
echo "fuzz: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
