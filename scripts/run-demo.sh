#!/usr/bin/env bash
# Newcomer entry point: installs what is missing, builds, installs the plug-in
# and its content, and renders a demo phrase through the installed plug-in.
set -euo pipefail
source "$(dirname "$0")/env.sh"

"$FELU_ROOT/scripts/install-deps.sh"
felu_configure_and_build "$FELU_BUILD_DIR"
"$FELU_BUILD_DIR/tools/felu-info"
"$FELU_ROOT/scripts/install-plugin.sh"

host="$(find "$FELU_BUILD_DIR/tools/felu-host" -type f -name felu-host -perm -u+x -print -quit 2>/dev/null || true)"
if [ -z "$host" ]; then
  echo "run-demo: no felu-host under \"$FELU_BUILD_DIR/tools/felu-host\"" >&2
  exit 1
fi
plugin="${VST3_DIR:-$HOME/.vst3}/FELU Viruz.vst3"
demo="$FELU_BUILD_DIR/demo/FELU Viruz demo.wav"
mkdir -p "$(dirname "$demo")"
"$host" "$plugin" --demo-phrase 4 --length 5 --rate 48000 --block 512 --render "$demo" --expect-sound
echo "Demo phrase: $demo"
