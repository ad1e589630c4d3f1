/*
 * Hands the sequencer's shared list of step names to the string parameter type at construction.
 */
#include "dsp/instruments/base/template/ParameterTypeStringStepSeqNote.h"

#include "dsp/instruments/base/template/StepSequencer.h"

namespace Ysk::Z5M {

ParameterTypeStringStepSeqNote::ParameterTypeStringStepSeqNote() : vqParameterTypeString(Midi::stepSequencerNoteNameList(), -1) {}

} // namespace Ysk::Z5M
