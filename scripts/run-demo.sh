#!/usr/bin/env bash
# Newcomer entry point: installs what is missing, builds, and runs the main job.
set -euo pipefail
source "$(dirname "$0")/env.sh"

"$FELU_ROOT/scripts/install-deps.sh"
felu_configure_and_build "$FELU_BUILD_DIR"
"$FELU_BUILD_DIR/tools/felu-info"
