#!/usr/bin/env bash
# Rewrites the stored renders of every engine module kind and every patch-host part
# (tests/engine/modules/effects/EngineStoredRenders.txt, tests/dsp/host/PartStoredRenders.txt)
# from the current build, then checks them. A changed render is a reviewed change: run this
# only for a change meant to alter the sound, and name the kinds that changed in the commit.
#   scripts/update-stored-renders.sh
set -euo pipefail
source "$(dirname "$0")/env.sh"

felu_configure_and_build_targets "$FELU_BUILD_DIR" "engine_effects_tests dsp_host_tests"
for suite in "engine_effects_tests EngineStoredRenders" "dsp_host_tests PartStoredRenders"; do
  read -r program filter <<<"$suite"
  FELU_UPDATE_STORED_RENDERS=1 "$FELU_BUILD_DIR/tests/$program" --gtest_brief=1 --gtest_filter="$filter*"
  "$FELU_BUILD_DIR/tests/$program" --gtest_brief=1 --gtest_filter="$filter*"
done
git -C "$FELU_ROOT" diff --stat -- tests/engine/modules/effects/EngineStoredRenders.txt tests/dsp/host/PartStoredRenders.txt
