/*
 * Puts the bank's settings back to their defaults and clears each section, re-aiming both output
 * pointers into that section's own state on every pass.
 */
#include "dsp/filters/sections/MultiStageFilter.h"

namespace Ysk::Z5M {

void MultiStageFilter::resetSection(Section& section)
{
    for (float& value : section.state)
        value = 0.0f;
    for (float& value : section.extra)
        value = 0.0f;
    section.output1 = &section.state[1];
    section.output2 = &section.state[1];
}

void MultiStageFilter::reset()
{
    mode = kDefaultMode;
    antiDenormal = kAntiDenormal;
    for (Section& section : sections)
        resetSection(section);
}

} // namespace Ysk::Z5M
