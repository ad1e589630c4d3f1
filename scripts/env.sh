# Sourced by the build scripts: one place for the build folder and ccache set-up.
FELU_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$FELU_ROOT"
export CCACHE_SLOPPINESS=time_macros
export CCACHE_NOHASHDIR=1
FELU_BUILD_DIR="${FELU_BUILD_DIR:-$FELU_ROOT/build}"
FELU_JOBS="${FELU_JOBS:-$(nproc)}"

felu_configure_and_build() {
  local dir="$1"; shift
  cmake -S "$FELU_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$FELU_JOBS"
}
