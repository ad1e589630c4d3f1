#pragma once
// Fixture of the engine's latency and rack tests: a description with a delay of its own, the
// engine's own layers, Maximizers whose LookAhead gives a known delay, the host's prepares, and a
// note played from a reset, to hear the instrument against its own state loaded afresh. Test thread.

#include "engine/instrument/VorLayer.h"
#include "tests/engine/host/EngineFixture.h"
#include "tests/support/HostEventList.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace Felu::Test {

constexpr VstInt32 kDescriptionDelay = 16;
// A wrapped module's own parameters follow the five effect parameters: the Maximizer's LookAhead is 7.
constexpr VstInt32 kLookAheadIndex = 7;
// At 48 kHz, eight chunks of rate × 0.02 × v² / 8 samples.
constexpr VstInt32 kDelayAtHalf = 240;
constexpr VstInt32 kDelayAtFull = 960;
constexpr VstInt32 kDelayAtQuarter = 56;
constexpr VstInt32 kDelayAtZero = 8;
constexpr VstInt32 kDelayAtHalfAt96k = 480;
// The LookAhead the states and the scripts set for a delay of kDelayAtHalf at 48 kHz.
constexpr float kHalfLookAhead = 0.5f;

inline std::string latencyMaximizer(const std::string& uid, const std::string& lookAhead, bool bypassed = false)
{
    return R"({"path":"@Z5Maximizer","uid":")" + uid + R"(","parameters":[)" + (bypassed ? "0" : "1")
        + R"(,"-","-","-","-","-","-",)" + lookAhead + "]}";
}

inline std::string latencyLayer(const std::string& uid, const std::string& effects, bool bypassed = false)
{
    return R"({"path":"@VorLayer","uid":")" + uid + R"(","parameters":[)" + (bypassed ? "0" : "1") + R"(],"fxs":[)"
        + effects + "]}";
}

inline std::string latencyState(const std::string& layers, const std::string& effects)
{
    return R"({"path":"@VorInstrument","uid":"@VorInstrument","layers":[)" + layers + R"(],"fxs":[)" + effects + "]}";
}

// A layer that sounds: an Ombra-K oscillator through `effects`.
inline std::string soundingLayer(const std::string& uid, const std::string& oscillatorUid, const std::string& effects)
{
    return R"({"path":"@VorLayer","uid":")" + uid + R"(","oscs":[{"path":"@OmbraKOsc","uid":")" + oscillatorUid
        + R"("}],"fxs":[)" + effects + "]}";
}

// The host's rates in turn, and the delay of one Maximizer at LookAhead 0.5 at each.
struct RateDelay {
    float rate;
    VstInt32 delay;
};
constexpr RateDelay kPrepareRates[] = { { 96000.0f, kDelayAtHalfAt96k }, { 48000.0f, kDelayAtHalf } };

// The host's prepares in turn, as a buffer-size change in the host makes them; the last is the
// fixture host's own setup.
struct HostSetup {
    float rate;
    VstInt32 blockSize;
};
constexpr HostSetup kHostSetups[] = { { 96000.0f, 512 }, { 48000.0f, 256 } };
// Blocks the host renders after each of its prepares.
constexpr int kBlocksPerPrepare = 2;

class EngineLatency : public EngineFixture {
protected:
    // Blocks of a render from a reset: the note, struck at the first, sounds past the longest delay.
    static constexpr int kReferenceBlocks = 8;
    static constexpr unsigned char kNoteOn = 0x90;
    static constexpr unsigned char kNote = 60;
    static constexpr unsigned char kVelocity = 100;
    // A sounding render peaks above this; two renders of one state differ by no more than the
    // stored renders' tolerance (-120 dBFS).
    static constexpr float kSoundingPeak = 0.01f;
    static constexpr float kSameRenderTolerance = 1e-6f;

    EngineLatency()
    {
        content.write("pluginDescription.json",
                      R"({"name":"Test Engine","vstid":"TENG","numOutputs":2,"numInputs":0,"isSynth":true,"initialDelay":)"
                          + std::to_string(kDescriptionDelay) + "}");
        // The engine's own layers (other suites install test layers process-wide).
        VorInstrument::installLayerCreator(&VorLayer::create);
    }
    ~EngineLatency() override
    {
        engine.reset();
        VorInstrument::installLayerCreator(previousLayerCreator);
    }

    std::size_t ioChanges() const { return callsOf(audioMasterIOChanged).size(); }

    // One prepare as a host makes it for a new setup: mains off, rate, block size, mains on.
    static void prepareFor(EngineVst& opened, const HostSetup& setup)
    {
        opened.dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        opened.dispatcher(effSetSampleRate, 0, 0, nullptr, setup.rate);
        opened.dispatcher(effSetBlockSize, 0, setup.blockSize, nullptr, 0.0f);
        opened.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    }

    // The delay of one Maximizer at LookAhead 0.5 at `rate`, one of the host's rates.
    static VstInt32 halfDelayAt(float rate)
    {
        for (const RateDelay& entry : kPrepareRates)
            if (entry.rate == rate)
                return entry.delay;
        ADD_FAILURE() << "no delay known at " << rate << " Hz";
        return 0;
    }

    // One block, a note struck at its start when `strike`; answers the outputs. The thread that
    // renders the blocks. The host's events stay valid until the block has ended.
    std::array<std::vector<float>, 2>& processBlockStriking(bool strike)
    {
        HostEventList<1> events;
        if (strike) {
            events.add(0, kNoteOn, kNote, kVelocity);
            engine->dispatcher(effProcessEvents, 0, 0, events.get(), 0.0f);
        }
        return processBlock();
    }

    static bool isFinite(const std::array<std::vector<float>, 2>& outputs)
    {
        for (const std::vector<float>& channel : outputs)
            if (!std::all_of(channel.begin(), channel.end(), [](float sample) { return std::isfinite(sample); }))
                return false;
        return true;
    }

    // kReferenceBlocks blocks from a reset (mains off and on), the note struck in the first: the
    // left channel, then the right.
    std::vector<float> renderNoteFromReset()
    {
        dispatch(effMainsChanged, 0, 0);
        dispatch(effMainsChanged, 0, 1);
        std::vector<float> left;
        std::vector<float> right;
        for (int block = 0; block < kReferenceBlocks; ++block) {
            const auto& outputs = processBlockStriking(block == 0);
            left.insert(left.end(), outputs[0].begin(), outputs[0].end());
            right.insert(right.end(), outputs[1].begin(), outputs[1].end());
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    // The engine's state as the host stores it.
    std::string ownState()
    {
        void* data = nullptr;
        const VstInt32 size = engine->getChunk(&data, false);
        return std::string(static_cast<const char*>(data), static_cast<std::size_t>(std::max<VstInt32>(size, 0)));
    }

    // What the instrument plays and delays now is what its own state plays and delays loaded
    // afresh, every module built and prepared anew: finite, sounding, the same within
    // kSameRenderTolerance, and the delay the load tells the host.
    void expectPlaysAsItsStateLoadedAfresh(const std::string& what)
    {
        const VstInt32 delay = engine->computeLatency();
        const std::vector<float> played = renderNoteFromReset();
        ASSERT_EQ(engine->applyState(ownState()), 1) << what;
        EXPECT_EQ(engine->getReportedLatency(), delay) << what;
        EXPECT_EQ(engine->computeLatency(), delay) << what;
        const std::vector<float> reference = renderNoteFromReset();
        ASSERT_EQ(played.size(), reference.size()) << what;
        EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](float sample) { return std::isfinite(sample); }))
            << what;
        EXPECT_GT(peakAbs(played), kSoundingPeak) << what;
        EXPECT_GT(peakAbs(reference), kSoundingPeak) << what;
        std::size_t firstApart = played.size();
        for (std::size_t i = 0; i < played.size() && firstApart == played.size(); ++i)
            if (!(std::fabs(played[i] - reference[i]) <= kSameRenderTolerance))
                firstApart = i;
        EXPECT_EQ(firstApart, played.size()) << what << ": played " << played[firstApart % played.size()]
                                             << ", afresh " << reference[firstApart % played.size()];
    }

    const VorInstrument::LayerCreator previousLayerCreator = VorInstrument::getLayerCreator();
};

} // namespace Felu::Test
