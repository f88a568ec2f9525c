#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/CMakeLists.txt once, with clang
# through ccache, then runs the named ones side by side:
#   bash fuzz/run-fuzz.sh [--build-only | --no-build] [-t SECONDS] NAME[=SECONDS | @RUNS]...
# (--build-only builds and runs nothing; --no-build runs what an earlier
# build left.)
# NAME is a folder fuzz/NAME (target NAME_fuzz): grid, plist, wav, zip,
# sevenzip; with no NAME, all of them. Each first runs every input of its
# seed corpus fuzz/NAME/corpus (crash inputs once found are kept there), then
# explores from a copy of it, with fuzz/NAME/NAME.dict as dictionary when
# there is one:
#   NAME=SECONDS  for that long from a random seed (by hand, to search);
#   NAME@RUNS     for that many inputs from a fixed seed (ZB_FUZZ_SEED,
#                 default 1), without re-reading the corpus folder on a
#                 timer (-reload=0), with the address space laid out alike
#                 each time (setarch -R) and the libraries' own shuffles
#                 seeded alike (ZB_REPEATABLE_SEEDS), so that runs of one
#                 commit try the same inputs: what the test command runs;
#   NAME          for -t's seconds (default 60).
# Exits non-zero when a fuzzer finds a crash, a leak, undefined behaviour, a
# timeout (one input over 60 s: the limit is wall time, and the fuzzers run
# beside the builds, where an input that takes a second alone has taken over
# ten), an allocation over 2 GB or (the extraction drivers) an entry that
# landed outside its folder; the input that caused it is kept as
# <build>/artifacts/NAME-*, and the fuzzer's output as <build>/logs/NAME.log.
#   ZB_FUZZ_BUILD  build folder (default: build-fuzz in the repository)
#   ZB_JOBS        build jobs (default: the number of processors)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZB_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${ZB_JOBS:-$(nproc)}"
usage="usage: fuzz/run-fuzz.sh [--build-only | --no-build] [-t SECONDS] NAME[=SECONDS | @RUNS]..."

step=all
case "${1:-}" in
  --build-only) step=build; shift ;;
  --no-build) step=run; shift ;;
esac
default_seconds=60
if [[ "${1:-}" == "-t" ]]; then
  default_seconds="${2:?$usage}"
  shift 2
fi
seed="${ZB_FUZZ_SEED:-1}"
names=()
limits=()
repeatable=()
if [[ $# -eq 0 ]]; then set -- grid plist wav zip sevenzip; fi
for spec in "$@"; do
  name="${spec%%[=@]*}"
  limit="-max_total_time=$default_seconds"
  number="$default_seconds"
  runner=""
  case "$spec" in
    *=*) number="${spec#*=}"; limit="-max_total_time=$number" ;;
    *@*) number="${spec#*@}"; limit="-runs=$number -seed=$seed -reload=0"; runner="setarch $(uname -m) -R" ;;
  esac
  if [[ ! "$name" =~ ^[a-z0-9]+$ || ! -f "$root/fuzz/$name/${name}_fuzz.cpp" || ! "$number" =~ ^[0-9]+$ ]]; then
    echo "fuzz/run-fuzz.sh: '$spec' names no fuzz target or no whole number; $usage" >&2
    exit 2
  fi
  names+=("$name")
  limits+=("$limit")
  repeatable+=("$runner")
done

if [[ "$step" != run ]]; then
  source "$root/scripts/ccache-env"
  zb_configure "$build" -S "$root/fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$jobs"
fi
if [[ "$step" == build ]]; then exit 0; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts" "$build/logs"

# The fuzzers' private folders, app home and keychain go into the work folder.
export TMPDIR="$work"
# An allocation larger than the allocator can serve fails as it does in the
# app (libarchive then reports the archive as damaged) instead of ending the
# run; one over 2 GB is a finding (libFuzzer's malloc limit).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
pids=()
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
  echo "Fuzzing ${name} (${limits[$i]})"
  # shellcheck disable=SC2086 # the runner and the limit are words each
  ${repeatable[$i]} "$build/${name}_fuzz" ${limits[$i]} -max_len="$max_len" -timeout=60 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "${dict[@]}" "$work/corpus-$name" \
    >"$build/logs/$name.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!names[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: $(grep -E '^stat::number_of_executed_units' "$build/logs/${names[$i]}.log" | awk '{print $2}') inputs, no finding"
  else
    failed+=("${names[$i]}")
    echo "${names[$i]}: FOUND A FAULT; its output follows (also in $build/logs/${names[$i]}.log)"
    tail -n 60 "$build/logs/${names[$i]}.log"
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz/run-fuzz.sh: findings in ${failed[*]}" >&2
  exit 1
fi
