#!/usr/bin/env bash
# Builds everything and runs all tests through ctest; exits non-zero on a failure.
# Then rebuilds the tests under ThreadSanitizer (suites named *Concurrency*) and
# under AddressSanitizer with UndefinedBehaviorSanitizer (suites named *Sanitized*,
# repeated). FELU_SKIP_SANITIZERS=1 skips the two sanitizer passes.
set -euo pipefail
source "$(dirname "$0")/env.sh"

run_ctest() {
  (cd "$1" && ctest --output-on-failure --parallel "$FELU_JOBS")
}

felu_configure_and_build "$FELU_BUILD_DIR"
run_ctest "$FELU_BUILD_DIR"

if [ "${FELU_SKIP_SANITIZERS:-0}" != 1 ]; then
  sanitizer_options=(-DFELU_BUILD_BENCHMARKS=OFF -DFELU_BUILD_TOOLS=OFF -DFELU_BUILD_PLUGIN=OFF -DCMAKE_BUILD_TYPE=Debug)

  echo "== ThreadSanitizer pass"
  felu_configure_and_build "$FELU_BUILD_DIR-tsan" "${sanitizer_options[@]}" \
    -DFELU_SANITIZERS=thread "-DFELU_TEST_FILTER=*Concurrency*"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest "$FELU_BUILD_DIR-tsan"

  echo "== AddressSanitizer and UndefinedBehaviorSanitizer pass"
  felu_configure_and_build "$FELU_BUILD_DIR-asan" "${sanitizer_options[@]}" \
    -DFELU_SANITIZERS=address,undefined "-DFELU_TEST_FILTER=*Sanitized*" -DFELU_TEST_REPEAT=20
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" run_ctest "$FELU_BUILD_DIR-asan"
fi
