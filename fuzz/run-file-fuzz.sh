#!/usr/bin/env bash
# Builds the file fuzzers (WAV reader, zip and 7z extraction) with clang and
# runs each for the given number of seconds (default 25) over a copy of its
# seed corpus in fuzz/files/corpus/<kind>. Exits non-zero when a fuzzer finds
# a crash, a leak, undefined behaviour, a timeout or an entry that landed
# outside its folder; the input that caused it is kept under <build>/artifacts/.
#   ZB_FUZZ_BUILD  build folder (default: build-fuzz-files in the repository)
#   ZB_JOBS        build jobs (default: the number of processors)
set -euo pipefail
seconds="${1:-25}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZB_FUZZ_BUILD:-$root/build-fuzz-files}"
jobs="${ZB_JOBS:-$(nproc)}"

cmake -S "$root/fuzz/files" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" --target wav_fuzz zip_fuzz sevenzip_fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

# The fuzzers' private folders and app home go into the work folder too.
export TMPDIR="$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for kind in wav zip 7z; do
  case "$kind" in
    wav) target=wav_fuzz ;;
    zip) target=zip_fuzz ;;
    7z) target=sevenzip_fuzz ;;
  esac
  mkdir -p "$work/corpus-$kind"
  cp "$root/fuzz/files/corpus/$kind/"* "$work/corpus-$kind/"
  echo "Fuzzing the $kind reader for ${seconds} s"
  "$build/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$kind-" "$work/corpus-$kind"
done
