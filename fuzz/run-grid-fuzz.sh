#!/usr/bin/env bash
# Builds the grid document fuzzer with clang and runs it for the given number
# of seconds (default 60) over a copy of the seed corpus in fuzz/grid/corpus.
# Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour or
# a timeout; the input that caused it is kept under <build>/artifacts/.
#   ZB_FUZZ_BUILD  build folder (default: build-fuzz-grid in the repository)
#   ZB_JOBS        build jobs (default: the number of processors)
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZB_FUZZ_BUILD:-$root/build-fuzz-grid}"
jobs="${ZB_JOBS:-$(nproc)}"
source "$root/scripts/ccache-env"

cmake -S "$root/fuzz/grid" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ZB_CCACHE_ARGS[@]}"
cmake --build "$build" -j "$jobs" --target grid_fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/artifacts"
cp "$root/fuzz/grid/corpus/"* "$work/corpus/"

# The fuzzer's private app home and keychain go into the work folder too.
export TMPDIR="$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
echo "Fuzzing the grid parser for ${seconds} s"
"$build/grid_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$work/corpus"
