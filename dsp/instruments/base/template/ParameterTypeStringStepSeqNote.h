#pragma once
// The value type of a step sequencer's note parameter: the 130 step codes by name ("C0" ..
// "G10", "Tie", "None"); the plain step index is the note code.

#include "dsp/base/parameters/vqSteppedTypes.h"

namespace Ysk::Z5M {

class ParameterTypeStringStepSeqNote : public vqParameterTypeString {
public:
    ParameterTypeStringStepSeqNote();
    ~ParameterTypeStringStepSeqNote() override = default;
};

} // namespace Ysk::Z5M
