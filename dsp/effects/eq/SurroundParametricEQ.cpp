/*
 * Runs one set of equaliser sections over five channels: a parameter change is stored and mapped
 * to section set-ups, and a block passes through the gain stage and then each section in turn.
 */
#include "dsp/effects/eq/SurroundParametricEQ.h"

#include "dsp/effects/eq/EqValueTypes.h"

#include <algorithm>

namespace Ysk::Z5M {

using SurroundParametricEQSections = ParametricSections;

SurroundParametricEQ::SurroundParametricEQ(vqDSP_Parent* parent, vqStreamInfo* info)
    : ParametricEQBase(parent, info, true)
{
}

void SurroundParametricEQ::setParameter(int index, float value)
{
    if (index < 0 || index >= SurroundParametricEQSections::kNumParameters)
        return;
    storeValue(index, value);
    // The shape comes first because apply maps band gain and Q through the descriptors this call
    // may switch.
    SurroundParametricEQSections::selectShape(descriptors, index, values.get());
    sections.apply(index, values.get(), descriptors, EqValueTypes::frequency40To8000());
    vqDSP::setParameter(index, value);
}

void SurroundParametricEQ::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                                   std::int64_t offset)
{
    // Read before the flags pointer is handed on below.
    const bool inputSilent = flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0;
    if (silenceTailSkips(flags, numFrames, sections.hasPendingWork()))
        return;
    if (inputSilent)
        *flags |= ProcessFlags::kLayout4 | ProcessFlags::kLayout5;
    const int n = static_cast<int>(std::max<std::int64_t>(numFrames, 0));
    const float* inputs[kChannels];
    float* outputs[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        inputs[c] = in[c] + offset;
        outputs[c] = out[c] + offset;
    }
    // The gain stage carries input to output, so the sections after it work in place on the
    // outputs.
    sections.gain.processFiveChannels(inputs, outputs, n);
    for (EQBand& band : sections.bands)
        band.processFiveChannels(outputs, n);
}

} // namespace Ysk::Z5M
