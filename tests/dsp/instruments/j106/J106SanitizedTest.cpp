/*
 * Pushes the synth outside its normal working range and checks that the output stays finite. One
 * test asks for far more frames per call than were prepared; the other writes values outside 0 to
 * 1 and NaN to each parameter, then breaks the beat rate under a running arpeggiator. Both play
 * notes first, so that the voice code does run on the bad input.
 */
#include "dsp/instruments/j106/J106.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(J106Sanitized, ACallLongerThanThePreparedBlockIsRenderedInPieces)
{
    J106 synth(nullptr, nullptr);
    SynthEventLog log;
    // Without an observer no note would start, and the voice count and peak checks below would
    // fail.
    synth.setObserver(new RecordingSynthObserver(log));
    vqStreamInfo info;
    SynthStream::fill(info, SynthStream::Settings{48000.0f, 512});
    synth.prepare(&info);
    // With 512 work frames, a call of 4096 has to be split into eight pieces.
    ASSERT_EQ(synth.getWorkFrames(), 512u);
    synth.setParameter(J106::kPolyphony, 1.0f);
    synth.setParameter(J106::kChorusMode2, 1.0f);
    synth.setParameter(J106::kChorusNoiseOnOff, 1.0f);
    synth.setParameter(J106::kNoiseLevel, 0.5f);
    constexpr int kLong = 4096;
    std::vector<float> left(kLong), right(kLong);
    float* channels[2] = {left.data(), right.data()};
    // The offsets are 600 apart, so the first seven notes fall in different pieces of the first
    // call. The last one, at 4200, lies past that call's 4096 frames.
    for (int k = 0; k < 8; ++k)
        SynthMidi::send(synth, SynthMidi::noteOn(40 + 3 * k, 100, 600 * k));
    for (int round = 0; round < 3; ++round) {
        // The same arrays serve as input and output, so they are cleared to keep one round's sound
        // from entering the next.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = ProcessFlags::kOutputSilent;
        synth.serviceVoices(kLong);
        synth.process(channels, channels, kLong, &flags, 0);
    }
    EXPECT_EQ(synth.getActiveVoiceCount(), 8u);
    float peak = 0.0f;
    for (int i = 0; i < kLong; ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        peak = std::max(peak, std::fabs(left[i]));
    }
    // Silence is finite too, so the loop above needs this lower bound to mean anything.
    EXPECT_GT(peak, 0.01f);
}

TEST(J106Sanitized, HostileValuesThroughThePatchAndBrokenBeatRatesKeepItFinite)
{
    SynthPatchDriver patch(SynthStream::Settings{44100.0f, 256});
    ASSERT_NE(patch.insert("J106"), nullptr);
    patch.prepare();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One value above the range, one below it, and NaN, which a plain comparison against either
    // limit does not catch.
    for (const float v : {1.5f, -0.5f, nan}) {
        for (int row = 0; row < J106::kParameterCount; ++row)
            patch.setParameter(0, row, v);
        for (int key = 0; key < 128; key += 9)
            patch.midi(0x90, static_cast<std::uint8_t>(key), 127);
        patch.render(4096);
        for (int key = 0; key < 128; key += 9)
            patch.midi(0x80, static_cast<std::uint8_t>(key), 0);
        patch.render(1024);
    }
    // The stream record's beat rate broken directly, with the arpeggiator synced and running.
    patch.setParameter(0, J106::kArpeggiatorOnOff, 1.0f);
    // The loop above ended by writing NaN to all rows, so the ones this part depends on are set
    // afresh.
    patch.setParameter(0, J106::kArpeggiatorSync, 1.0f);
    patch.setParameter(0, J106::kArpeggiatorRange, 1.0f);
    patch.midi(0x90, 120, 100);
    for (const double beats : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        patch.info.beatsPerSample = beats;
        patch.info.samplesPerBeat = beats;
        // Writing the record's fields tells the part nothing, so the tempo change is announced by
        // hand.
        patch.part(0)->tempoChanged(TransportChange::kTempo, 0.0);
        patch.render(8192);
    }
    for (std::size_t i = 0; i < patch.out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(patch.out.left[i]) && std::isfinite(patch.out.right[i])) << i;
}
