#!/usr/bin/env bash
# The test command: builds everything and runs all tests through ctest, then the
# DAW acceptance against the freshly built bundle, then rebuilds the tests under
# ThreadSanitizer (suites named *Concurrency*) and under AddressSanitizer with
# UndefinedBehaviorSanitizer (suites named *Sanitized*, repeated), each building only
# the test sources that hold those suites, then fuzzes the
# sample-file reader for a minute (scripts/fuzz.sh, clang). Prints each
# stage's duration and a summary with the compiler cache's hit rate over the run;
# exits non-zero when any stage fails.
# FELU_SKIP_SANITIZERS=1 skips the two sanitizer passes and the fuzzer, FELU_SKIP_DAW=1 the DAW acceptance.
# FELU_STRESS=1 runs the whole command under load: one busy loop per core the run may use
# (nproc of its CPU affinity), from the start to the end, failure or interrupt included.
set -euo pipefail
source "$(dirname "$0")/env.sh"
# No test run, and no DAW that loads the plug-in under it, sends usage analytics.
export DO_NOT_TRACK=1

stage_lines=()
failed_stages=0
failure_lines=()
failure_line_limit=80
sanitizer_report_lines=16
# Rounds of the AddressSanitizer+UBSan suites (gtest's repeat; see the sanitizer passes below).
asan_rounds=3

format_duration() {
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

# run_stage <name> <command...>: runs one stage, prints its duration in one line
# and records it for the summary; returns the command's status. The command runs
# with errexit off, so it chains its own steps.
run_stage() {
  local name="$1"; shift
  local start=$SECONDS verdict=passed
  echo "== $name"
  if ! "$@"; then
    verdict=FAILED
    failed_stages=$((failed_stages + 1))
  fi
  local line
  line="$(printf '%-36s %-7s %s' "$name" "$verdict" "$(format_duration $((SECONDS - start)))")"
  echo "== stage: $line"
  stage_lines+=("$line")
  [ "$verdict" = passed ]
}

skip_stage() {
  local line
  line="$(printf '%-36s %-7s (%s)' "$1" skipped "$2")"
  echo "== stage: $line"
  stage_lines+=("$line")
}

# failure_digest <ctest log>: the lines of a ctest log that say what failed (test
# names, failed cases, sanitizer reports with their first frames).
failure_digest() {
  {
    grep -E '^[[:space:]]+[0-9]+ - |\*\*\*(Failed|Exception|Timeout)|\[  FAILED  \]|Failure$' "$1"
    grep -E -A "$sanitizer_report_lines" 'WARNING: ThreadSanitizer|ERROR: AddressSanitizer|runtime error:' "$1"
  } | head -n "$failure_line_limit"
}

# run_ctest <build dir> [ctest options...]: runs its tests once; a test program that
# fails fails the stage. On failure the lines that say what failed (the programs, their
# failed cases, sanitizer reports) go to the summary, so they are still there at the end
# of a long log.
run_ctest() {
  local dir="$1" log="$1/ctest-output.log" line
  shift
  (cd "$dir" && ctest --output-on-failure --parallel "$FELU_JOBS" "$@") 2>&1 | tee "$log"
  if [ "${PIPESTATUS[0]}" -eq 0 ]; then
    return 0
  fi
  failure_lines+=("in $dir:")
  while IFS= read -r line; do
    failure_lines+=("  $line")
  done < <(failure_digest "$log")
  return 1
}

run_daw_acceptance() {
  local bundle
  bundle="$(felu_built_bundle)"
  if [ -z "$bundle" ]; then
    echo "test: no \"FELU Viruz.vst3\" under \"$FELU_BUILD_DIR\"" >&2
    return 1
  fi
  "$FELU_ROOT/scripts/daw-acceptance.sh" --factory-content --work "$FELU_BUILD_DIR/daw-acceptance" "$bundle"
}

check_daw_harness() {
  "$FELU_ROOT/scripts/daw-acceptance.sh" --check-harness --work "$FELU_BUILD_DIR/daw-harness"
}

# sanitizer_pass <label> <build dir> <compile flags> <cmake options...>: build, then ctest,
# as two stages. The tree builds only the test programs that hold suites its filter
# selects, from the sources that declare them (felu_selected_tests; see
# cmake/TestSelection.cmake).
sanitizer_pass() {
  local label="$1" dir="$2" flags="$3"; shift 3
  if run_stage "$label build" felu_configure_and_build_targets "$dir" felu_selected_tests \
       -DFELU_BUILD_BENCHMARKS=OFF -DFELU_BUILD_TOOLS=OFF -DFELU_BUILD_PLUGIN=OFF -DCMAKE_BUILD_TYPE=Debug \
       "-DCMAKE_C_FLAGS_DEBUG=$flags" "-DCMAKE_CXX_FLAGS_DEBUG=$flags" "$@"; then
    run_stage "$label ctest" run_ctest "$dir" || true
  else
    skip_stage "$label ctest" "the build failed"
  fi
}

# ccache_counts: "<hits> <misses>" of the compiler cache so far, or nothing without ccache.
ccache_counts() {
  command -v ccache >/dev/null || return 0
  ccache --print-stats 2>/dev/null | awk '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { print hits + 0, misses + 0 }'
}

# The compiler cache's use during this run: tells a cold run from a warm one.
ccache_summary() {
  local before="$1" after
  after="$(ccache_counts)"
  if [ -z "$before" ] || [ -z "$after" ]; then
    echo "not installed"
    return
  fi
  if [ "${CCACHE_DISABLE:-}" != "" ] && [ "${CCACHE_DISABLE:-}" != 0 ]; then
    echo "disabled (CCACHE_DISABLE)"
    return
  fi
  set -- $before $after
  local hits=$(($3 - $1)) misses=$(($4 - $2))
  local total=$((hits + misses))
  if [ "$total" -eq 0 ]; then
    echo "no compilations"
  else
    echo "$hits hits, $misses misses ($((100 * hits / total))% hit rate)"
  fi
}

# The busy loops of FELU_STRESS=1, stopped by their ids when the run ends however it ends.
stress_pids=()
stop_stress() {
  if [ "${#stress_pids[@]}" -gt 0 ]; then
    kill "${stress_pids[@]}" 2>/dev/null || true
    wait "${stress_pids[@]}" 2>/dev/null || true
    stress_pids=()
  fi
}
start_stress() {
  local cores i
  cores="$(nproc)"
  trap stop_stress EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  for ((i = 0; i < cores; i++)); do
    ( while :; do :; done ) </dev/null >/dev/null 2>&1 &
    stress_pids+=("$!")
  done
  echo "== stress: $cores busy loops (one per core of this run's affinity) until the run ends"
}
if [ "${FELU_STRESS:-0}" = 1 ]; then
  start_stress
fi

total_start=$SECONDS
ccache_before="$(ccache_counts)"
if run_stage "configure and build" felu_configure_and_build "$FELU_BUILD_DIR"; then
  run_stage "ctest" run_ctest "$FELU_BUILD_DIR" || true
  if [ "${FELU_SKIP_DAW:-0}" != 1 ]; then
    run_stage "DAW acceptance harness check" check_daw_harness || true
    run_stage "DAW acceptance" run_daw_acceptance || true
  else
    skip_stage "DAW acceptance" "FELU_SKIP_DAW=1"
  fi
else
  skip_stage "ctest" "the build failed"
  skip_stage "DAW acceptance" "the build failed"
fi

if [ "${FELU_SKIP_SANITIZERS:-0}" != 1 ]; then
  # Line tables only (-g1) give the reports their source lines. The AddressSanitizer tree
  # is optimised lightly, as AddressSanitizer advises: at -O0 a reverb's render ran five
  # times as long; -O1 costs its build a tenth more. Its suites run asan_rounds rounds. A
  # report comes from what a round does, and a round differs from the one before only
  # where threads, timing or an unseeded random source make it differ; those suites get
  # further interleavings and inputs, the rest nothing. Twenty rounds took 20 of the 112
  # minutes of a cold two-core run, which with the trees' builds is over CI's budget.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    sanitizer_pass "ThreadSanitizer" "$FELU_BUILD_DIR-tsan" "-g1" \
    -DFELU_SANITIZERS=thread "-DFELU_TEST_FILTER=*Concurrency*"
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    sanitizer_pass "AddressSanitizer+UBSan" "$FELU_BUILD_DIR-asan" "-g1 -O1" \
    -DFELU_SANITIZERS=address,undefined "-DFELU_TEST_FILTER=*Sanitized*" "-DFELU_TEST_REPEAT=$asan_rounds"
  if command -v clang++-14 >/dev/null; then
    if run_stage "fuzzer build" "$FELU_ROOT/scripts/fuzz.sh" --build; then
      run_stage "sample-file fuzzing" "$FELU_ROOT/scripts/fuzz.sh" "${FELU_FUZZ_SECONDS:-60}" || true
    else
      skip_stage "sample-file fuzzing" "the build failed"
    fi
  else
    skip_stage "sample-file fuzzing" "clang++-14 is not installed"
  fi
else
  skip_stage "sanitizer passes" "FELU_SKIP_SANITIZERS=1"
fi

echo "== Summary"
for line in "${stage_lines[@]}"; do
  echo "   $line"
done
printf '   %-36s %-7s %s\n' "total" "" "$(format_duration $((SECONDS - total_start)))"
printf '   %-36s %s\n' "compiler cache" "$(ccache_summary "$ccache_before")"
if [ "${#stress_pids[@]}" -gt 0 ]; then
  printf '   %-36s %s\n' "stress load" "${#stress_pids[@]} busy loops (FELU_STRESS=1)"
fi
if [ "${#failure_lines[@]}" -gt 0 ]; then
  echo "== What failed"
  printf '   %s\n' "${failure_lines[@]}"
fi
if [ "$failed_stages" -gt 0 ]; then
  echo "== $failed_stages stage(s) failed"
  exit 1
fi
echo "== all stages passed"
