#!/usr/bin/env bash
# Acceptance run in a real DAW (by hand, not CI): Ardour 7 headless through
# ardour7-lua loads the installed "FELU Viruz.vst3" on a MIDI track fed by a Lua
# note generator, sets "Level", exports, saves, reloads, reads the parameter back
# and exports again; both exports must be identical.
# Usage: scripts/daw-acceptance.sh ["path/to/FELU Viruz.vst3"]
# Needs: Debian's ardour package; the plug-in and its content installed
# (scripts/install-plugin.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/env.sh"

bundle="$(realpath "${1:-$HOME/.vst3/FELU Viruz.vst3}")"
lib_dir=/usr/lib/ardour7
scanner="$lib_dir/ardour-vst3-scanner"
for tool in ardour7-lua "$scanner"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "daw-acceptance: $tool is missing; install Debian's ardour package" >&2
    exit 2
  fi
done
if [ ! -d "$bundle" ]; then
  echo "daw-acceptance: no plug-in at \"$bundle\"; run scripts/install-plugin.sh first" >&2
  exit 2
fi

# The data folder of the real home, kept when HOME moves to the work folder.
FELU_VIRUZ_DATA_DIR="$(felu_data_dir)"
export FELU_VIRUZ_DATA_DIR

work="$(mktemp -d "${TMPDIR:-/tmp}/felu-daw.XXXXXX")"
echo "daw-acceptance: work folder $work"
mkdir -p "$work/vst3" "$work/export" "$work/home/.config/ardour7/scripts"
cp -R "$bundle" "$work/vst3/"
# A scan in the same second as the copy leaves a stale cache entry.
find "$work/vst3" -name '*.so' -exec touch -d "@$(( $(date +%s) - 2 ))" {} +
cp "$here/daw/felu_note_generator.lua" "$work/home/.config/ardour7/scripts/"

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"

# Headless Ardour only reads the scan cache: scan first.
LD_LIBRARY_PATH="$lib_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$scanner" -q -f "$work/vst3/$(basename "$bundle")"

ardour7-lua "$here/daw/acceptance.lua" "$work" create
ardour7-lua "$here/daw/acceptance.lua" "$work" reload
echo "daw-acceptance: passed; exports in $work/export"
