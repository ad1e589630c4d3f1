# Sourced by the build scripts: one place for the build folder and ccache set-up.
FELU_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$FELU_ROOT"
# The test programs' precompiled headers (cmake/FeluHelpers.cmake): ccache caches a compile that
# uses one only when told that no macro and no time macro of the source changes what the header
# gave, and not to refuse the header for being as new as the compile (it is built just before).
export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
export CCACHE_NOHASHDIR=1
FELU_BUILD_DIR="${FELU_BUILD_DIR:-$FELU_ROOT/build}"
FELU_JOBS="${FELU_JOBS:-$(nproc)}"

# The data folder, by the plug-in's own rules: $FELU_VIRUZ_DATA_DIR when set, else
# under $XDG_DATA_HOME when that is absolute, else under ~/.local/share.
felu_data_dir() {
  if [ -n "${FELU_VIRUZ_DATA_DIR:-}" ]; then
    printf '%s\n' "$FELU_VIRUZ_DATA_DIR"
    return
  fi
  local base="$HOME/.local/share"
  case "${XDG_DATA_HOME:-}" in /*) base="$XDG_DATA_HOME" ;; esac
  printf '%s\n' "$base/kelvarnaudio/FELU Viruz"
}

# felu_configure_and_build_targets <dir> "<targets...>" <cmake options...>: configures and
# builds those targets (all when the list is empty). Chained, so that a failed configure
# stops it where errexit is off (scripts/test.sh).
felu_configure_and_build_targets() {
  local dir="$1" targets="$2"; shift 2
  # shellcheck disable=SC2086
  cmake -S "$FELU_ROOT" -B "$dir" -G Ninja "$@" >/dev/null &&
    cmake --build "$dir" --parallel "$FELU_JOBS" ${targets:+--target $targets}
}

# felu_configure_and_build <dir> <cmake options...>: the same for everything.
felu_configure_and_build() {
  local dir="$1"; shift
  felu_configure_and_build_targets "$dir" "" "$@"
}

# The "FELU Viruz.vst3" bundle built under build folder $1 (default $FELU_BUILD_DIR);
# prints nothing when there is none.
felu_built_bundle() {
  find "${1:-$FELU_BUILD_DIR}/plugin/product" -type d -name 'FELU Viruz.vst3' -print -quit 2>/dev/null || true
}
