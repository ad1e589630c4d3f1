/*
 * Drives the reverb with tempo-synced settings at the edges of its transport input, a song
 * position before zero and then a zero beat length, and checks for finite output; an out-of-range
 * read can still yield a finite value, so catching one takes a sanitizer build.
 */
#include "dsp/effects/reverbs/AnimatedReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Ysk::Z5M;

// Under transport lock a negative song position holds the shapes at 1; every read stays in range.
TEST(AnimatedReverbTransportSanitized, ANegativeSongPositionUnderTransportLockReadsNothingOutOfRange)
{
    // Even at 1000 BPM, 2646 frames a beat, the 40 blocks of 128 frames span under two beats, so
    // the position stays negative throughout.
    for (const double bpm : { 1.0, 30.0, 1000.0 }) {
        vqStreamInfo info;
        info.setSampleRate(44100.0f);
        info.setTempo(bpm);
        info.blockSize = 128;
        info.songPosition = -7.3;
        info.playing = 1;
        AnimatedReverb reverb(nullptr, &info);
        reverb.setParameter(AnimatedReverb::kAnimationSync, 1.0f);
        reverb.setParameter(AnimatedReverb::kLfoTrigger, 1.0f / 3.0f); // "LFO (Sync)"
        reverb.setParameter(AnimatedReverb::kDelaySync, 1.0f);
        // The longest synced time, eight beats: 21168 frames at 1000 BPM, but 480 s at 1 BPM.
        reverb.setParameter(AnimatedReverb::kDelayTime, 1.0f);
        reverb.prepare(&info);
        std::vector<float> l(128), r(128);
        for (int b = 0; b < 40; ++b) {
            // Processing is in place, so the input must be written afresh for each block.
            for (std::size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = (i % 16) < 8 ? 0.25f : -0.25f;
            float* ch[2] = { l.data(), r.data() };
            reverb.process(ch, ch, 128, nullptr, 0);
            info.advancePosition(128);
            for (float v : l)
                ASSERT_TRUE(std::isfinite(v)) << bpm;
        }
        // A NaN gain compares false and fails here, as a negative one does.
        EXPECT_FLOAT_EQ(reverb.getPlainGain() >= 0.0f ? 1.0f : 0.0f, 1.0f);
    }
    // Beat rates never set: the module still runs.
    vqStreamInfo bare;
    bare.beatsPerSample = 0.0;
    bare.samplesPerBeat = 0.0;
    bare.blockSize = 64;
    AnimatedReverb reverb(nullptr, &bare);
    // With sync on, the delay time depends on the zero beat length.
    reverb.setParameter(AnimatedReverb::kDelaySync, 1.0f);
    reverb.prepare(&bare);
    float l[64] = { 0.5f }, r[64] = {};
    float* ch[2] = { l, r };
    reverb.process(ch, ch, 64, nullptr, 0);
    EXPECT_TRUE(std::isfinite(l[0]));
}
