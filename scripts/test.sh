#!/usr/bin/env bash
# Builds everything and runs all tests through ctest; exits non-zero on a failure.
set -euo pipefail
source "$(dirname "$0")/env.sh"

felu_configure_and_build "$FELU_BUILD_DIR"
cd "$FELU_BUILD_DIR"
ctest --output-on-failure --parallel "$FELU_JOBS"
