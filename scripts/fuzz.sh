#!/usr/bin/env bash
# The sample-file fuzzer: a clang build tree of the DSP library alone, instrumented for
# libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer, run over generated seeds.
#   scripts/fuzz.sh [seconds]   build, then fuzz for that long (default 60)
#   scripts/fuzz.sh --build     build only
# Fails on any sanitizer report, leak, or allocation above the limit (an allocation sized
# from a header instead of the file). Findings land in <build>-fuzz/artifacts/.
set -euo pipefail
source "$(dirname "$0")/env.sh"

dir="${FELU_FUZZ_DIR:-$FELU_BUILD_DIR-fuzz}"
malloc_limit_mb=256
rss_limit_mb=4096

if ! command -v clang++-14 >/dev/null; then
  echo "fuzz: clang++-14 is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

CC=clang-14 CXX=clang++-14 felu_configure_and_build_targets "$dir" "felu-fuzz-sample-file felu-fuzz-seeds" \
  -DFELU_FUZZ_ONLY=ON -DFELU_SANITIZERS=address,undefined -DFELU_BUILD_TESTS=OFF -DFELU_BUILD_BENCHMARKS=OFF
[ "${1:-}" = --build ] && exit 0

seconds="${1:-60}"
mkdir -p "$dir/seeds" "$dir/corpus" "$dir/artifacts"
"$dir/tests/fuzz/felu-fuzz-seeds" "$dir/seeds"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
  "$dir/tests/fuzz/felu-fuzz-sample-file" -max_total_time="$seconds" -malloc_limit_mb="$malloc_limit_mb" \
  -rss_limit_mb="$rss_limit_mb" -artifact_prefix="$dir/artifacts/" -print_final_stats=1 \
  "$dir/corpus" "$dir/seeds"
