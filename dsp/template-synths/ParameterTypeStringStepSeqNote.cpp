/*
 * Builds a string parameter type whose choices are the step sequencer's note names.
 */
#include "dsp/template-synths/ParameterTypeStringStepSeqNote.h"

#include "dsp/template-synths/StepSequencer.h"

namespace Ysk::Z5M {

ParameterTypeStringStepSeqNote::ParameterTypeStringStepSeqNote() : vqParameterTypeString(Midi::stepSequencerNoteNameList(), -1) {}

} // namespace Ysk::Z5M
