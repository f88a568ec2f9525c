#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/CMakeLists.txt once, with clang
# through ccache, then runs the named ones, one after the other:
#   bash fuzz/run-fuzz.sh [-t SECONDS] NAME[=SECONDS]...
# NAME is a folder fuzz/NAME (target NAME_fuzz): grid, plist, wav, zip,
# sevenzip; with no NAME, all of them. Each runs for its own SECONDS, else
# for -t's (default 60), over a copy of its seed corpus fuzz/NAME/corpus,
# with fuzz/NAME/NAME.dict as dictionary when there is one. Exits non-zero
# at the first fuzzer that finds a crash, a leak, undefined behaviour, a
# timeout or (the extraction drivers) an entry that landed outside its
# folder; the input that caused it is kept as <build>/artifacts/NAME-*.
#   ZB_FUZZ_BUILD  build folder (default: build-fuzz in the repository)
#   ZB_JOBS        build jobs (default: the number of processors)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZB_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${ZB_JOBS:-$(nproc)}"
usage="usage: fuzz/run-fuzz.sh [-t SECONDS] NAME[=SECONDS]..."

default_seconds=60
if [[ "${1:-}" == "-t" ]]; then
  default_seconds="${2:?$usage}"
  shift 2
fi
names=()
seconds=()
if [[ $# -eq 0 ]]; then set -- grid plist wav zip sevenzip; fi
for spec in "$@"; do
  name="${spec%%=*}"
  time="$default_seconds"
  if [[ "$spec" == *=* ]]; then time="${spec#*=}"; fi
  if [[ ! "$name" =~ ^[a-z0-9]+$ || ! -f "$root/fuzz/$name/${name}_fuzz.cpp" || ! "$time" =~ ^[0-9]+$ ]]; then
    echo "fuzz/run-fuzz.sh: '$spec' names no fuzz target or no whole seconds; $usage" >&2
    exit 2
  fi
  names+=("$name")
  seconds+=("$time")
done

source "$root/scripts/ccache-env"
cmake -S "$root/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ZB_CCACHE_ARGS[@]}"
cmake --build "$build" -j "$jobs"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

# The fuzzers' private folders, app home and keychain go into the work folder.
export TMPDIR="$work"
# An allocation larger than the allocator can serve fails as it does in the
# app (libarchive then reports the archive as damaged) instead of ending the
# run: a 7z header can name any size.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for i in "${!names[@]}"; do
  name="${names[$i]}"
  src="$root/fuzz/$name"
  # The extraction drivers and the WAV reader take files up to 8 KiB, the
  # document readers up to 16 KiB.
  case "$name" in
    wav | zip | sevenzip) max_len=8192 ;;
    *) max_len=16384 ;;
  esac
  dict=()
  if [[ -f "$src/$name.dict" ]]; then dict=(-dict="$src/$name.dict"); fi
  mkdir -p "$work/corpus-$name"
  cp "$src/corpus/"* "$work/corpus-$name/"
  echo "Fuzzing ${name} for ${seconds[$i]} s"
  "$build/${name}_fuzz" -max_total_time="${seconds[$i]}" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "${dict[@]}" "$work/corpus-$name"
done
