#!/usr/bin/env bash
# Installs the built "FELU Viruz.vst3" into ~/.vst3 (or $VST3_DIR) and the factory
# content into the data folder. An existing config.json in the data folder is kept.
# Usage: scripts/install-plugin.sh [path/to/FELU Viruz.vst3]
set -euo pipefail
source "$(dirname "$0")/env.sh"

bundle="${1:-}"
if [ -z "$bundle" ]; then
  bundle="$(felu_built_bundle)"
fi
if [ -z "$bundle" ] || [ ! -d "$bundle" ]; then
  echo "install-plugin: no \"FELU Viruz.vst3\" under \"$FELU_BUILD_DIR\"; build first" >&2
  exit 1
fi

data_dir="$(felu_data_dir)"
vst3_dir="${VST3_DIR:-$HOME/.vst3}"

mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/FELU Viruz.vst3"
cp -R "$bundle" "$vst3_dir/"

mkdir -p "$data_dir"
rm -rf "$data_dir/data.mvcz"
cp -R "$FELU_ROOT/content/data.mvcz" "$data_dir/"
if [ ! -f "$data_dir/config.json" ]; then
  cp "$FELU_ROOT/content/config.json" "$data_dir/"
fi

echo "Installed plug-in: $vst3_dir/FELU Viruz.vst3"
echo "Installed content: $data_dir"
