#!/usr/bin/env bash
# Acceptance run in a real DAW: Ardour 7 headless through ardour7-lua loads
# "FELU Viruz.vst3" on a MIDI track fed by a Lua note generator, sets "Level",
# exports, saves, reloads, reads the parameter back and exports again; both
# exports must be identical. scripts/test.sh runs it against the built bundle.
# Usage: scripts/daw-acceptance.sh [--factory-content] [--work DIR] ["path/to/FELU Viruz.vst3"]
#        scripts/daw-acceptance.sh --check-harness [--work DIR]
#   --factory-content  the plug-in reads a fresh copy of content/ instead of the data folder
#   --work DIR         work folder, emptied first (default: a new temporary folder); kept
#   --check-harness    checks that the comparison and the result checks fail when they must
# The bundle defaults to ~/.vst3/"FELU Viruz.vst3" (scripts/install-plugin.sh).
# Needs: Debian's ardour package.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/env.sh"

# ardour7-lua can abort after a phase's work is done: Ardour 7.3 corrupts its heap
# while it finishes an export, at the same rate with this plug-in, with its own ACE
# synth and with no plug-in or track at all, and glibc aborts at a later free. A phase is judged by the result
# line its Lua script prints and flushes, and by the files it must leave behind;
# its exit status is only reported. The time limit stops a hung teardown, which is run
# again like an abort once the export is finished.
readonly PHASE_TIME_LIMIT_SECONDS=180
readonly PHASE_ATTEMPTS=6
readonly RESULT_PREFIX="acceptance: "
# The length of every export in frames, as scripts/daw/acceptance.lua sets it
# (EXPORT_SECONDS at RATE); the harness check sets its stand-in's length.
export_frames=$((3 * 48000))

factory_content=0
check_harness=0
work=""
bundle=""
while [ $# -gt 0 ]; do
  case "$1" in
    --factory-content) factory_content=1 ;;
    --check-harness) check_harness=1 ;;
    --work) work="$2"; shift ;;
    -*) echo "daw-acceptance: unknown option $1" >&2; exit 2 ;;
    *) bundle="$1" ;;
  esac
  shift
done

for tool in ardour7-lua timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "daw-acceptance: $tool is missing; install Debian's ardour package (scripts/install-deps.sh)" >&2
    exit 2
  fi
done

# A given work folder is emptied only when it is new, empty, or an earlier work folder.
readonly WORK_MARKER=".felu-daw-acceptance"
if [ -n "$work" ]; then
  if [ -d "$work" ] && [ -n "$(ls -A "$work")" ] && [ ! -e "$work/$WORK_MARKER" ]; then
    echo "daw-acceptance: \"$work\" is not empty and not an earlier work folder; give another" >&2
    exit 2
  fi
  rm -rf "$work"
  mkdir -p "$work"
  work="$(realpath "$work")"
else
  work="$(mktemp -d "${TMPDIR:-/tmp}/felu-daw.XXXXXX")"
fi
touch "$work/$WORK_MARKER"
echo "daw-acceptance: work folder $work"
mkdir -p "$work/vst3" "$work/export" "$work/home/.config/ardour7/scripts"
cp "$here/daw/felu_note_generator.lua" "$work/home/.config/ardour7/scripts/"
# Ardour's settings and caches stay in the work folder.
real_home="$HOME"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"

# run_phase <phase> [args...]: one ardour7-lua run of the acceptance script; its
# output goes to the terminal and to $work/<phase>.log.
run_phase() {
  local phase="$1"; shift
  local status=0
  timeout --kill-after=10 "$PHASE_TIME_LIMIT_SECONDS" \
    ardour7-lua "$here/daw/acceptance.lua" "$work" "$phase" "$@" >"$work/$phase.log" 2>&1 || status=$?
  cat "$work/$phase.log"
  if [ "$status" -ne 0 ]; then
    echo "daw-acceptance: ardour7-lua ended the $phase phase with status $status (judged by its result line and files)"
  fi
  phase_status="$status"
}

# run_judged_phase <phase> <result line> <export> [paths to clear before a rerun...]:
# runs the phase and judges it. A run that printed its result line and left its
# export passes whatever its exit status (Ardour's teardown after the work). Ardour
# can also abort inside its own export teardown (ARDOUR::ExportGraphBuilder::reset
# frees a pointer twice, in the process thread) once the export file is finished (or
# holds every frame, when the abort came before the writer closed it) but before the
# result line is out: only such a run is reported and run again, up to
# PHASE_ATTEMPTS runs in all (rerun_after_abort). Any other abort, such as one
# while the plug-in renders, before the export is finished, fails at once.
run_judged_phase() {
  local phase="$1" line="$2" file="$3"; shift 3
  local attempt
  for ((attempt = 1; attempt <= PHASE_ATTEMPTS; attempt++)); do
    run_phase "$phase"
    if judge_phase "$phase" "$line" "$file" 2>/dev/null; then
      return 0
    fi
    if ! rerun_after_abort "$phase" "$phase_status" "$file"; then
      break
    fi
    if [ "$attempt" -eq "$PHASE_ATTEMPTS" ]; then
      echo "daw-acceptance: the $phase phase aborted inside Ardour's export teardown in all $PHASE_ATTEMPTS runs" >&2
      break
    fi
    echo "daw-acceptance: the $phase phase aborted inside Ardour's export teardown after its export was finished; running it again ($((attempt + 1)) of $PHASE_ATTEMPTS)"
    rm -rf "$@"
  done
  judge_phase "$phase" "$line" "$file"
}

# rerun_after_abort <phase> <exit status> <export>: succeeds when a run without its
# result line may be run again: ardour7-lua was killed by SIGABRT, SIGSEGV or SIGBUS (the
# corrupted heap's teardown has ended each way, the last after a finished export), or stopped
# by the time limit (a teardown on a corrupted heap can hang as well as abort), the log
# holds no "FAILED" line, and the export was finished before that (export_finished).
# Otherwise says why the phase fails at once and fails.
readonly TIME_LIMIT_STATUS=124
readonly TIME_LIMIT_KILL_STATUS=$((128 + 9))
rerun_after_abort() {
  local phase="$1" status="$2" file="$3"
  case "$status" in
    $((128 + 6)) | $((128 + 7)) | $((128 + 11)) | "$TIME_LIMIT_STATUS" | "$TIME_LIMIT_KILL_STATUS") ;;
    *) return 1 ;;
  esac
  if grep -qF "${RESULT_PREFIX}FAILED" "$work/$phase.log" 2>/dev/null; then
    return 1
  fi
  if ! export_finished "$file"; then
    echo "daw-acceptance: the $phase phase aborted (status $status) before its export \"$file\" was finished; that is not Ardour's own teardown, so it fails at once" >&2
    return 1
  fi
  return 0
}

# export_finished <file>: the file is a WAV file that holds the whole export. Either its
# RIFF size matches its length, which the writer sets when it closes the file, or the
# writer was stopped after its last frame but before it closed the file: the header
# still holds the sizes it starts with (RIFF 8, data 0) and the samples after the
# 44-byte header are every frame of the export.
export_finished() {
  local file="$1"
  [ -s "$file" ] || return 1
  [ "$(head -c 4 "$file")" = RIFF ] && [ "$(dd if="$file" bs=1 skip=8 count=4 2>/dev/null)" = WAVE ] || return 1
  local riff_size length
  riff_size="$(od -An -t u4 -j 4 -N 4 --endian=little "$file" | tr -d ' ')"
  length="$(stat -c %s "$file")"
  [ -n "$riff_size" ] || return 1
  [ "$((riff_size + 8))" -eq "$length" ] && return 0
  [ "$riff_size" -eq 8 ] && [ "$(dd if="$file" bs=1 skip=36 count=4 2>/dev/null)" = data ] || return 1
  local block_align
  block_align="$(od -An -t u2 -j 32 -N 2 --endian=little "$file" | tr -d ' ')"
  [ -n "$block_align" ] && [ "$block_align" -gt 0 ] && [ "$length" -eq $((44 + export_frames * block_align)) ]
}

# judge_phase <phase> <result line> [files...]: passes when the phase's log holds
# the result line and every file exists and is not empty; else says what is missing.
judge_phase() {
  local phase="$1" line="$2"; shift 2
  local log="$work/$phase.log" ok=0
  if ! grep -qF "$RESULT_PREFIX$line" "$log"; then
    local reason
    reason="$(grep -F "${RESULT_PREFIX}FAILED" "$log" | head -n 1 || true)"
    echo "daw-acceptance: the $phase phase did not print \"$RESULT_PREFIX$line\"${reason:+ ($reason)}" >&2
    ok=1
  fi
  local file
  for file in "$@"; do
    if [ ! -s "$file" ]; then
      echo "daw-acceptance: the $phase phase left no \"$file\"" >&2
      ok=1
    fi
  done
  return "$ok"
}

# le <value> <byte count>: the value's little-endian bytes.
le() {
  local i
  for ((i = 0; i < $2; i++)); do printf "\\x$(printf %02x $((($1 >> (8 * i)) & 255)))"; done
}

# write_wav <path> <samples...>: a 48 kHz mono 16-bit WAV file with the given samples.
write_wav() {
  local path="$1"; shift
  local bytes=$((2 * $#))
  {
    printf 'RIFF'; le $((36 + bytes)) 4; printf 'WAVEfmt '; le 16 4
    le 1 2; le 1 2; le 48000 4; le 96000 4; le 2 2; le 16 2
    printf 'data'; le "$bytes" 4
    local sample
    for sample in "$@"; do le $((sample & 0xffff)) 2; done
  } >"$path"
}

# expect <pass|fail> <what> <command...>: runs a check and records whether it
# passed or failed as it must.
harness_faults=0
expect() {
  local want="$1" what="$2" got=fail; shift 2
  if "$@" >/dev/null 2>&1; then got=pass; fi
  if [ "$got" = "$want" ]; then
    echo "daw-acceptance: harness: $what: ${want}ed, as it must"
  else
    echo "daw-acceptance: harness: $what: ${got}ed, but it must ${want}" >&2
    harness_faults=$((harness_faults + 1))
  fi
}

compared_same() {
  judge_phase compare "compared, and both exports are identical" "$@"
}

if [ "$check_harness" = 1 ]; then
  samples=(0 1000 -1000 32767 -32768 12345)
  write_wav "$work/export/first.wav" "${samples[@]}"
  cp "$work/export/first.wav" "$work/export/same.wav"
  samples[3]=32766
  write_wav "$work/export/changed.wav" "${samples[@]}"
  write_wav "$work/export/shorter.wav" "${samples[@]:1}"

  run_phase compare "$work/export/first.wav" "$work/export/same.wav" then-abort
  expect pass "identical exports, then an abort in the teardown" compared_same "$work/export/first.wav"
  expect fail "identical exports, but a file the phase must leave is missing" \
    compared_same "$work/export/missing.wav"
  run_phase compare "$work/export/first.wav" "$work/export/changed.wav"
  expect fail "exports one sample apart" compared_same
  expect pass "exports one sample apart, reason" grep -qF "differ in their samples" "$work/compare.log"
  run_phase compare "$work/export/first.wav" "$work/export/shorter.wav"
  expect fail "exports of different length" compared_same
  run_phase compare "$work/export/first.wav" "$work/export/missing.wav"
  expect fail "a missing export" compared_same

  # Which runs without a result line are run again: only an abort after the export was finished.
  head -c 30 "$work/export/first.wav" >"$work/export/unfinished.wav"
  printf 'acceptance: FAILED: stand-in\n' >"$work/failed.log"
  : >"$work/aborted.log"
  expect pass "an abort after the export was finished is run again" \
    rerun_after_abort aborted $((128 + 6)) "$work/export/first.wav"
  expect pass "a crash after the export was finished is run again" \
    rerun_after_abort aborted $((128 + 11)) "$work/export/first.wav"
  expect fail "an abort before the export was written fails at once" \
    rerun_after_abort aborted $((128 + 6)) "$work/export/none.wav"
  expect fail "an abort while the export was being written fails at once" \
    rerun_after_abort aborted $((128 + 6)) "$work/export/unfinished.wav"
  # Stopped before closing the file: the starting sizes, with every frame or one short.
  export_frames=${#samples[@]}
  { head -c 4 "$work/export/first.wav"; le 8 4; dd if="$work/export/first.wav" bs=1 skip=8 count=32 2>/dev/null
    le 0 4; tail -c +45 "$work/export/first.wav"; } >"$work/export/unclosed.wav"
  head -c -2 "$work/export/unclosed.wav" >"$work/export/unclosed-short.wav"
  expect pass "an abort after every frame was written, before the file was closed, is run again" \
    rerun_after_abort aborted $((128 + 11)) "$work/export/unclosed.wav"
  expect fail "an abort one frame before the end of an unclosed file fails at once" \
    rerun_after_abort aborted $((128 + 11)) "$work/export/unclosed-short.wav"
  expect pass "a bus error after every frame was written, before the file was closed, is run again" \
    rerun_after_abort aborted $((128 + 7)) "$work/export/unclosed.wav"
  expect fail "a bus error while the export was being written fails at once" \
    rerun_after_abort aborted $((128 + 7)) "$work/export/unfinished.wav"
  expect fail "an abort after a FAILED line fails at once" \
    rerun_after_abort failed $((128 + 6)) "$work/export/first.wav"
  expect fail "an ordinary non-zero exit fails at once" \
    rerun_after_abort aborted 1 "$work/export/first.wav"
  expect pass "a run stopped by the time limit after the export was finished is run again" \
    rerun_after_abort aborted "$TIME_LIMIT_STATUS" "$work/export/first.wav"
  expect pass "a run killed after the time limit, its export finished, is run again" \
    rerun_after_abort aborted "$TIME_LIMIT_KILL_STATUS" "$work/export/first.wav"
  expect fail "a run stopped by the time limit while the export was being written fails at once" \
    rerun_after_abort aborted "$TIME_LIMIT_STATUS" "$work/export/unfinished.wav"
  if [ "$harness_faults" -ne 0 ]; then
    echo "daw-acceptance: the harness check FAILED ($harness_faults fault(s))" >&2
    exit 1
  fi
  echo "daw-acceptance: the harness check passed"
  exit 0
fi

bundle="${bundle:-$real_home/.vst3/FELU Viruz.vst3}"
if [ ! -d "$bundle" ]; then
  echo "daw-acceptance: no plug-in at \"$bundle\"; build it, or run scripts/install-plugin.sh" >&2
  exit 2
fi
bundle="$(realpath "$bundle")"
lib_dir=/usr/lib/ardour7
scanner="$lib_dir/ardour-vst3-scanner"
if [ ! -x "$scanner" ]; then
  echo "daw-acceptance: $scanner is missing; install Debian's ardour package" >&2
  exit 2
fi

if [ "$factory_content" = 1 ]; then
  FELU_VIRUZ_DATA_DIR="$work/data"
  cp -R "$FELU_ROOT/content" "$FELU_VIRUZ_DATA_DIR"
else
  # The data folder of the real home, kept when HOME moves to the work folder.
  FELU_VIRUZ_DATA_DIR="$(HOME="$real_home" felu_data_dir)"
fi
export FELU_VIRUZ_DATA_DIR
echo "daw-acceptance: data folder $FELU_VIRUZ_DATA_DIR"

cp -R "$bundle" "$work/vst3/"
# A scan in the same second as the copy leaves a stale cache entry.
find "$work/vst3" -name '*.so' -exec touch -d "@$(( $(date +%s) - 2 ))" {} +

# Headless Ardour only reads the scan cache: scan first.
LD_LIBRARY_PATH="$lib_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$scanner" -q -f "$work/vst3/$(basename "$bundle")"

run_judged_phase create "created, exported and saved" "$work/export/take1.wav" \
  "$work/session" "$work/export/take1.wav"
run_judged_phase reload "reloaded, exported, and both exports are identical" "$work/export/take2.wav" \
  "$work/export/take2.wav"
echo "daw-acceptance: passed; exports in $work/export"
