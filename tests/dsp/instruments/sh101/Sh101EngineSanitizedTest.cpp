/*
 * Drives the synth with input outside its normal range: calls longer than the prepared block,
 * transport records with unusable beat rates, and parameter values that are out of range or not
 * numbers. Each test checks that the output stays finite. The first two also look at engine state,
 * such as voice count, step length and current step, to show that the engine kept working and
 * stayed within its bounds.
 */
#include "dsp/instruments/sh101/Sh101.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Ysk::Z5M::SH101::Sh101;

namespace {

// Stops at the first bad sample and reports its index. The assertion returns only from this
// helper, so the calling test carries on with its later checks. The right buffer must be at least
// as long as the left.
void sh101CheckFinite(const std::vector<float>& left, const std::vector<float>& right)
{
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
}

} // namespace

TEST(Sh101EngineSanitized, ACallLongerThanThePreparedBlockIsRenderedInPieces)
{
    Sh101 synth(nullptr, nullptr);
    SynthEventLog log;
    synth.setObserver(new RecordingSynthObserver(log));
    vqStreamInfo info;
    SynthStream::fill(info, SynthStream::Settings{48000.0f, 512});
    synth.prepare(&info);
    // Fixes the premise of the test: each 4096-frame call below is eight times the work size.
    ASSERT_EQ(synth.getWorkFrames(), 512u);
    synth.setParameter(Sh101::kNoiseLevel, 0.5f);
    synth.setParameter(Sh101::kVcaEnvTrig, 0.0f); // the LFO cuts the pieces further
    synth.setParameter(Sh101::kLfoSpeed, 1.0f);
    synth.setParameter(Sh101::kLofiOnOff, 1.0f);
    synth.setParameter(Sh101::kDecimatorAmount, 0.5f);
    constexpr int kLong = 4096;
    std::vector<float> left(kLong), right(kLong);
    float* channels[2] = {left.data(), right.data()};
    SynthMidi::send(synth, SynthMidi::noteOn(48, 100, 1000));
    float peak = 0.0f;
    for (int round = 0; round < 3; ++round) {
        // The same buffers serve as input and output, so the previous round's audio has to be
        // cleared or it would be fed back in.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = ProcessFlags::kOutputSilent;
        synth.serviceVoices(kLong);
        synth.process(channels, channels, kLong, &flags, 0);
        sh101CheckFinite(left, right);
        for (int i = 0; i < kLong; ++i)
            peak = std::max(peak, std::fabs(left[i]));
    }
    // The one key is never released, so its voice must still be sounding after three long calls.
    EXPECT_EQ(synth.getActiveVoiceCount(), 1u);
    EXPECT_GT(peak, 0.001f);
}

TEST(Sh101EngineSanitized, ClocksFromARecordWithoutABeatRateStillFinishEveryBlock)
{
    // A record whose beat rate no setter has filled in: beats per sample and samples per beat 0.
    Sh101 synth(nullptr, nullptr);
    SynthEventLog log;
    synth.setObserver(new RecordingSynthObserver(log));
    // The record is edited in place after prepare, and tempoChanged announces the edits to the
    // synth.
    vqStreamInfo info;
    info.setSampleRate(48000.0f);
    info.beatsPerSample = 0.0;
    info.samplesPerBeat = 0.0;
    info.blockSize = 512;
    info.playing = 1;
    info.songPosition = 3.25;
    synth.prepare(&info);
    // Taken before the clock source is switched, as the reference for the check after the first
    // block.
    const std::int32_t lastUsable = synth.getSequencer().stepLength; // the LFO clock's
    for (int s = 0; s < 8; ++s)
        synth.setParameter(Sh101::kFirstStepNote + s, static_cast<float>(50 + s) / 129.0f);
    synth.setParameter(Sh101::kStepSequencerNumPlaybackSteps, 6.0f / 126.0f);
    synth.setParameter(Sh101::kStepSequencerClockSource, 1.0f);
    synth.setParameter(Sh101::kLfoSync, 1.0f);
    synth.setParameter(Sh101::kVcaEnvTrig, 0.0f);
    synth.setParameter(Sh101::kStepSequencerPlayback, 1.0f);
    std::vector<float> left(512), right(512);
    float* channels[2] = {left.data(), right.data()};
    const auto block = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = ProcessFlags::kOutputSilent;
        synth.serviceVoices(512);
        synth.process(channels, channels, 512, &flags, 0);
        sh101CheckFinite(left, right);
    };
    block();
    // The DAW clock cannot divide by a beat rate of 0: the last usable length stays.
    EXPECT_EQ(synth.getSequencer().stepLength, lastUsable);
    // The synced LFO needs an increment above zero even though the beat rate is 0, or it would
    // stand still.
    EXPECT_GT(synth.getLfo().increment, 0.0f);
    for (int b = 0; b < 64; ++b) {
        // Jumps at blocks 8, 24, 40 and 56, to positions -20, -60, -100 and -140, so a negative
        // position must still map to a step inside the sequence.
        if (b % 16 == 8) {
            info.songPosition = -2.5 * b;
            synth.tempoChanged(TransportChange::kPositionMoved | TransportChange::kTempo, 1.0);
        }
        block();
        ASSERT_GE(synth.getSequencer().currentStep, 0);
        ASSERT_LT(synth.getSequencer().currentStep, Sh101::kSequenceSteps);
    }
    EXPECT_GT(log.started(), 0);

    // Broken beat rates and a negative song position on a playing, synced sequence.
    info.setTempo(120.0);
    info.updateBeatRate();
    synth.tempoChanged(TransportChange::kTempo, 0.0);
    // NaN fails every ordered comparison and infinity passes a plain "greater than zero" test, so
    // each value exercises a different way for a guard to go wrong. Whatever arrives, a step must
    // last at least one sample.
    for (const double beats : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -1.0}) {
        info.beatsPerSample = beats;
        info.samplesPerBeat = beats;
        info.songPosition = -2.5;
        synth.tempoChanged(TransportChange::kTempo | TransportChange::kPositionMoved, -2.5);
        for (int b = 0; b < 8; ++b)
            block();
        EXPECT_GE(synth.getSequencer().stepLength, 1);
    }
    info.setTempo(120.0);
    info.updateBeatRate();
    info.songPosition = -2.5;
    synth.tempoChanged(TransportChange::kPositionMoved, -2.5);
    // No block is rendered after the jump, so this checks the step chosen by tempoChanged itself.
    EXPECT_GE(synth.getSequencer().currentStep, 0);
    EXPECT_LT(synth.getSequencer().currentStep, 6);
}

TEST(Sh101EngineSanitized, HostileValuesThroughThePatchKeepItFinite)
{
    SynthPatchDriver patch(SynthStream::Settings{44100.0f, 256});
    ASSERT_NE(patch.insert("SH101"), nullptr);
    patch.prepare();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The valid extremes 1 and 0 come after NaN, so the final check also covers whether the synth
    // recovers once its parameters are usable again.
    for (const float v : {1.5f, -0.5f, nan, 1.0f, 0.0f}) {
        for (int row = 0; row < Sh101::kParameterCount; ++row)
            patch.setParameter(0, row, v);
        // Fifteen keys from 0 to 126 span nearly the whole MIDI range, taking pitch to both
        // extremes along with the parameters.
        for (int key = 0; key < 128; key += 9)
            patch.midi(0x90, static_cast<std::uint8_t>(key), 127);
        patch.render(4096);
        for (int key = 0; key < 128; key += 9)
            patch.midi(0x80, static_cast<std::uint8_t>(key), 0);
        patch.render(1024);
    }
    sh101CheckFinite(patch.out.left, patch.out.right);
}
