#!/usr/bin/env bash
# Builds the libFuzzer target in fuzz/NAME (its CMakeLists.txt defines
# NAME_fuzz) with clang and runs it for SECONDS (default 60) over a copy of
# its seed corpus, fuzz/NAME/corpus, with fuzz/NAME/NAME.dict as dictionary
# when there is one:
#   bash fuzz/run-fuzz.sh NAME [SECONDS]
# Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour or
# a timeout; the input that caused it is kept under <build>/artifacts/.
#   ZB_FUZZ_BUILD  build folder (default: build-fuzz-NAME in the repository)
#   ZB_JOBS        build jobs (default: the number of processors)
set -euo pipefail
name="${1:?usage: fuzz/run-fuzz.sh NAME [SECONDS]}"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
src="$root/fuzz/$name"
build="${ZB_FUZZ_BUILD:-$root/build-fuzz-$name}"
jobs="${ZB_JOBS:-$(nproc)}"

cmake -S "$src" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" --target "${name}_fuzz"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/artifacts"
cp "$src/corpus/"* "$work/corpus/"
dict=()
if [[ -f "$src/$name.dict" ]]; then dict=(-dict="$src/$name.dict"); fi

# The fuzzer's private app home and keychain go into the work folder too.
export TMPDIR="$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
echo "Fuzzing ${name} for ${seconds} s"
"$build/${name}_fuzz" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" "${dict[@]}" "$work/corpus"
