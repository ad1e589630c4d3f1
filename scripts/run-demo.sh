#!/usr/bin/env bash
# Newcomer entry point: installs what is missing, builds, installs the plug-in
# and its content, renders a demo phrase through the installed plug-in and saves
# a screenshot of its editor next to the demo (under xvfb-run when DISPLAY is unset).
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

# The editor, opened by the same host and captured with its embedded windows.
screenshot="$FELU_BUILD_DIR/demo/FELU Viruz editor.png"
editor_seconds=1
screen_geometry="1280x1024x24"
display_runner=()
if [ -z "${DISPLAY:-}" ]; then
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "Editor screenshot: skipped (DISPLAY is unset and xvfb-run is missing; scripts/install-deps.sh installs xvfb)"
    exit 0
  fi
  display_runner=(xvfb-run -a -s "-screen 0 $screen_geometry")
fi
log="$FELU_BUILD_DIR/demo/editor-screenshot.log"
if FELU_VIRUZ_ALERTS=log "${display_runner[@]}" "$host" "$plugin" --editor "$editor_seconds" --screenshot "$screenshot" \
    >"$log" 2>&1; then
  echo "Editor screenshot: $screenshot"
else
  echo "Editor screenshot: failed (host output in $log):" >&2
  grep -E $'^check\t.*\tok=0' "$log" >&2 || tail -n 5 "$log" >&2
  exit 1
fi
