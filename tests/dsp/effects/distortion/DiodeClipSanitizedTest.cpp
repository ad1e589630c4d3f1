/*
 * Compares one long process call with a series of calls of the prepared size, sample by sample.
 * Two fresh clips get the same settings, record and noise, so the way the span is cut is the one
 * difference between them. Spans starting at frame 0 and at frame 100 are both run, each with
 * oversampling at 0 and at 1.
 */
#include "dsp/effects/distortion/DiodeClip.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Ysk::Z5M::DiodeClip;

namespace {

constexpr int kDiodePrepared = 128;

// Renders `frames` frames from `offset` in one call, or in calls of the prepared size.
DspChannels renderDiodeSpan(DiodeClip& clip, const DspChannels& input, std::int64_t offset, std::int64_t frames,
                            bool inOneCall)
{
    // Process takes non-const pointers, so it works on a copy and both renders start from equal
    // input. The outputs start at zero and end exactly where the span ends; frames before the
    // offset are compared too and must come out alike.
    DspChannels in = input;
    DspChannels out = Drive::stereo(std::vector<float>(in[0].size()), std::vector<float>(in[0].size()));
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    const std::int64_t step = inOneCall ? frames : kDiodePrepared;
    for (std::int64_t done = 0; done < frames; done += step) {
        std::uint64_t flags = 0;
        // The buffer pointers stay put and the start frame advances. For 256 frames from 100, the
        // calls start at 100 and 228.
        clip.process(ins, outs, std::min(step, frames - done), &flags, offset + done);
    }
    return out;
}

} // namespace

// Calls longer than the prepared block run in pieces the scratch buffers hold: the same samples
// as calls of the prepared size, with nothing written past the buffers.
TEST(DiodeClipSanitized, CallsLongerThanThePreparedBlockMatchPreparedSizeCalls)
{
    struct SpanCase {
        std::int64_t offset;
        std::int64_t frames;
    };
    const SpanCase cases[] = { { 0, 512 }, { 100, 256 } };
    for (const SpanCase& span : cases) {
        const auto length = static_cast<std::size_t>(span.offset + span.frames);
        const DspChannels input = Drive::stereo(Drive::noise(0.5f, length, 3), Drive::noise(0.5f, length, 5));
        for (const float oversampling : { 0.0f, 1.0f }) {
            DspBlockRig rig(48000.0f, kDiodePrepared);
            DiodeClip whole(nullptr, nullptr);
            DiodeClip pieces(nullptr, nullptr);
            for (DiodeClip* clip : { &whole, &pieces }) {
                clip->setParameter(DiodeClip::kOversampling, oversampling);
                clip->prepare(&rig.info);
            }
            // Confirms that the long calls really exceed the capacity: 512 frames need four pieces
            // and 256 need two.
            EXPECT_EQ(whole.getPieceCapacity(), kDiodePrepared);
            const DspChannels a = renderDiodeSpan(whole, input, span.offset, span.frames, true);
            const DspChannels b = renderDiodeSpan(pieces, input, span.offset, span.frames, false);
            for (int c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_EQ(a[c][i], b[c][i]) << span.frames << " at " << span.offset << ", oversampling "
                                                << oversampling << ", channel " << c << " frame " << i;
        }
    }
}
