#include "dsp/effects/reverbs/DJReverb.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/Z5EffectConformance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::CountingAllocator;
using Felu::Test::Conformance::SongPosition;

namespace {

constexpr int kDJReverbBlock = 256;

// The normalised value of mode m and of step k of an n-entry list.
float djMode(int m)
{
    return static_cast<float>(m) / static_cast<float>(DJReverb::kModes - 1);
}
float djStep(int k, int n)
{
    return static_cast<float>(k) / static_cast<float>(n - 1);
}

// Every parameter change and descriptor event the module reports.
class DJReverbObserver : public vqObserver {
public:
    struct Event {
        int event;
        std::int64_t index;
        float value;
    };
    explicit DJReverbObserver(std::vector<Event>& events) : events(events) {}
    void notify(vqDSP*, int event, std::int64_t index, const void*, int, float value) override
    {
        events.push_back({ event, index, value });
    }
    std::vector<Event>& events;
};

// A stereo signal and a DJ reverb driven through a record whose song moves per block.
struct DJReverbRig {
    explicit DJReverbRig(float rate = 44100.0f, double bpm = 120.0, double position = 0.0)
    {
        info.setSampleRate(rate);
        info.blockSize = kDJReverbBlock;
        SongPosition::start(info, bpm, position);
        module = std::make_unique<DJReverb>(nullptr, &info);
    }
    void prepare() { module->prepare(&info); }
    // Runs `frames` of input (left, right alike) through the module; answers both channels
    // interleaved.
    std::vector<float> run(const std::vector<float>& input, int block = kDJReverbBlock)
    {
        std::vector<float> out;
        out.reserve(2 * input.size());
        std::vector<float> inL(static_cast<std::size_t>(block)), inR(static_cast<std::size_t>(block));
        std::vector<float> outL(static_cast<std::size_t>(block)), outR(static_cast<std::size_t>(block));
        for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(block)) {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - at);
            for (std::size_t i = 0; i < n; ++i)
                inL[i] = inR[i] = input[at + i];
            float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { outL.data(), outR.data() };
            std::uint64_t flags = 0;
            module->process(ins, outs, static_cast<std::int64_t>(n), &flags, 0);
            for (std::size_t i = 0; i < n; ++i) {
                out.push_back(outL[i]);
                out.push_back(outR[i]);
            }
            SongPosition::advance(info, static_cast<std::int64_t>(n));
        }
        return out;
    }
    vqStreamInfo info;
    std::unique_ptr<DJReverb> module;
};

std::vector<float> djNoiseBurst(std::size_t frames, std::size_t burst, float level = 0.5f)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> noise(-level, level);
    std::vector<float> s(frames, 0.0f);
    for (std::size_t i = 0; i < burst && i < frames; ++i)
        s[i] = noise(rng);
    return s;
}

double djEnergy(const std::vector<float>& interleaved, std::size_t fromFrame, std::size_t toFrame)
{
    double e = 0.0;
    for (std::size_t i = 2 * fromFrame; i < 2 * toFrame && i < interleaved.size(); ++i)
        e += static_cast<double>(interleaved[i]) * interleaved[i];
    return e;
}

bool djAllFinite(const std::vector<float>& v)
{
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

// Mode m switched on at Depth d, prepared.
void djSwitchOn(DJReverbRig& rig, int mode, float depthValue)
{
    rig.module->setParameter(DJReverb::kMode, djMode(mode));
    rig.module->setParameter(DJReverb::kDepth, depthValue);
    rig.prepare();
    rig.module->setParameter(DJReverb::kOn, 1.0f);
}

} // namespace

TEST(DJReverb, DeclaresItsParametersAndModes)
{
    DJReverbRig rig;
    EXPECT_EQ(rig.module->getNumParameters(0), 7);
    EXPECT_EQ(rig.module->getNumParameters(1), 7);
    const char* ids[] = { "Mode", "On", "Depth", "Param1", "Param2", "LPHP", "Fader" };
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(rig.module->getParameterInfo(i)->id, ids[i]);
    EXPECT_STREQ(rig.module->getParameterInfo(DJReverb::kLPHP)->name, "LP/HP");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rig.module->isParameterInfoDynamic(i), i == 1 || i == 3 || i == 4) << i;
}

// Each instance answers Param1 and Param2 by its own mode, whichever is asked first.
TEST(DJReverb, TwoInstancesInDifferentModesAnswerTheirOwnDescriptors)
{
    DJReverbRig a;
    DJReverbRig b;
    a.module->setParameter(DJReverb::kMode, djMode(DJReverb::kPumping));
    b.module->setParameter(DJReverb::kMode, djMode(DJReverb::kReverse));
    char text[64];
    for (int order = 0; order < 2; ++order) {
        DJReverb& first = order == 0 ? *a.module : *b.module;
        DJReverb& second = order == 0 ? *b.module : *a.module;
        const vqParameterInfo* f = first.getParameterInfo(DJReverb::kParam1);
        const vqParameterInfo* s = second.getParameterInfo(DJReverb::kParam1);
        f->type->formatValue(text, sizeof text, 0.0f);
        EXPECT_STREQ(text, &first == a.module.get() ? "Rate 1/8" : "Rate 1/4");
        s->type->formatValue(text, sizeof text, 0.0f);
        EXPECT_STREQ(text, &second == a.module.get() ? "Rate 1/8" : "Rate 1/4");
        first.getParameterInfo(DJReverb::kParam2)->type->formatValue(text, sizeof text, 0.0f);
        EXPECT_STREQ(text, &first == a.module.get() ? "Offs -1/2" : "Del 0ms");
    }
    // No mode yet: the high-pass list and a single "--".
    DJReverbRig none;
    none.module->getParameterInfo(DJReverb::kParam1)->type->formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "HP 1");
    none.module->getParameterInfo(DJReverb::kParam2)->type->formatValue(text, sizeof text, 0.0f);
    EXPECT_STREQ(text, "--");
}

TEST(DJReverb, ANewModeWhileOnSwitchesOffAndTakesEffectAtTheNextBlock)
{
    DJReverbRig rig;
    std::vector<DJReverbObserver::Event> events;
    rig.module->setObserver(new DJReverbObserver(events));
    djSwitchOn(rig, DJReverb::kClassic1, 0.5f);
    rig.run(std::vector<float>(512, 0.1f));
    ASSERT_TRUE(rig.module->isOn());
    ASSERT_EQ(rig.module->getActiveMode(), DJReverb::kClassic1);

    events.clear();
    rig.module->setParameter(DJReverb::kMode, djMode(DJReverb::kChopped));
    EXPECT_FALSE(rig.module->isOn());
    EXPECT_EQ(rig.module->getParameter(DJReverb::kOn), 0.0f);
    bool sawOff = false;
    for (const auto& e : events)
        sawOff = sawOff || (e.event == ObserverEvent::kParameterChanged && e.index == DJReverb::kOn && e.value == 0.0f);
    EXPECT_TRUE(sawOff);
    EXPECT_EQ(rig.module->getActiveMode(), DJReverb::kClassic1);

    // On while the change is pending waits for it: the next block switches the new mode on.
    rig.module->setParameter(DJReverb::kOn, 1.0f);
    EXPECT_FALSE(rig.module->isOn());
    EXPECT_EQ(rig.module->getParameter(DJReverb::kOn), 1.0f);

    rig.run(std::vector<float>(kDJReverbBlock, 0.1f));
    EXPECT_EQ(rig.module->getActiveMode(), DJReverb::kChopped);
    EXPECT_TRUE(rig.module->isOn());
}

// A state sets Mode, then On: restored into a prepared or an unprepared reverb, it plays on.
TEST(DJReverb, ARestoredModeThatIsOnPlaysOnPreparedOrNot)
{
    for (const bool preparedFirst : { true, false }) {
        DJReverbRig rig;
        if (preparedFirst)
            rig.prepare();
        rig.module->setParameter(DJReverb::kMode, djMode(DJReverb::kChopped));
        rig.module->setParameter(DJReverb::kOn, 1.0f);
        if (!preparedFirst)
            rig.prepare();
        EXPECT_EQ(rig.module->getParameter(DJReverb::kOn), 1.0f) << preparedFirst;
        rig.run(std::vector<float>(kDJReverbBlock, 0.1f));
        EXPECT_EQ(rig.module->getActiveMode(), DJReverb::kChopped) << preparedFirst;
        EXPECT_TRUE(rig.module->isOn()) << preparedFirst;
    }
}

TEST(DJReverb, FaderZeroSilencesSendAndDryWhileTheTailRings)
{
    DJReverbRig rig;
    djSwitchOn(rig, DJReverb::kClassic1, 0.5f);
    rig.module->setParameter(DJReverb::kParam1, 0.9f);
    rig.run(djNoiseBurst(22050, 22050));
    rig.module->setParameter(DJReverb::kFader, 0.0f);
    // The fader glides down within a block or two; then loud input is neither sent nor heard dry.
    rig.run(std::vector<float>(1024, 0.5f));
    const std::vector<float> ringing = rig.run(std::vector<float>(4410, 0.5f));
    EXPECT_GT(djEnergy(ringing, 0, 4410), 1e-4);
    // Compare with the same module after the tail died: loud input alone gives nothing.
    rig.run(std::vector<float>(44100 * 8, 0.5f));
    const std::vector<float> after = rig.run(std::vector<float>(4410, 0.5f));
    EXPECT_LT(djEnergy(after, 0, 4410), 1e-6);
}

TEST(DJReverb, LowPassHighPassActsOnTheReverbOnly)
{
    const auto render = [](float lphp) {
        DJReverbRig rig;
        djSwitchOn(rig, DJReverb::kClassic1, 0.4f);
        rig.module->setParameter(DJReverb::kParam1, 0.8f);
        rig.module->setParameter(DJReverb::kLPHP, lphp);
        std::vector<float> tone(44100, 0.0f);
        for (std::size_t i = 0; i < 22050; ++i)
            tone[i] = 0.3f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 5000.0 * i / 44100.0));
        return rig.run(tone);
    };
    const std::vector<float> open = render(0.5f);
    const std::vector<float> closed = render(0.02f);
    std::vector<float> openLeft, closedLeft, openTail, closedTail;
    for (std::size_t i = 8820; i < 22050; ++i) {
        openLeft.push_back(open[2 * i]);
        closedLeft.push_back(closed[2 * i]);
    }
    for (std::size_t i = 24000; i < 36000; ++i) {
        openTail.push_back(open[2 * i]);
        closedTail.push_back(closed[2 * i]);
    }
    // While the tone plays, the dry 5 kHz stays at full level with the filter closed.
    const double dryOpen = Felu::Test::windowedMagnitudeAt(openLeft, 44100.0, 5000.0);
    const double dryClosed = Felu::Test::windowedMagnitudeAt(closedLeft, 44100.0, 5000.0);
    EXPECT_NEAR(20.0 * std::log10(dryClosed / dryOpen), 0.0, 3.0);
    const auto tailEnergy = [](const std::vector<float>& v) {
        double e = 0.0;
        for (float x : v)
            e += static_cast<double>(x) * x;
        return e;
    };
    // The closed filter takes the 5 kHz tail down by well over 20 dB.
    EXPECT_GT(tailEnergy(openTail), 100.0 * tailEnergy(closedTail));
}

TEST(DJReverb, ChoppedWithChopOffIsAPlainReverbWithTheChoppedGains)
{
    // The lowest gate value over a second of noise at Depth d: 1 when nothing chops.
    const auto lowestGate = [](float param1, float d) {
        DJReverbRig rig;
        djSwitchOn(rig, DJReverb::kChopped, d);
        rig.module->setParameter(DJReverb::kParam1, param1);
        if (d < 0.5f) {
            EXPECT_NEAR(rig.module->getWetGainTarget(), 2.0f * d, 1e-6f);
            EXPECT_NEAR(rig.module->getDryGainTarget(), 1.0f, 1e-6f);
        }
        float lowest = 1.0f;
        const std::vector<float> noise = djNoiseBurst(kDJReverbBlock, kDJReverbBlock, 0.3f);
        for (int k = 0; k < 44100 / kDJReverbBlock; ++k) {
            rig.run(noise);
            lowest = std::min(lowest, rig.module->getChopGate());
        }
        return lowest;
    };
    EXPECT_EQ(lowestGate(0.0f, 0.4f), 1.0f);        // "Chop Off"
    EXPECT_EQ(lowestGate(0.0f, 1.0f), 1.0f);
    EXPECT_LT(lowestGate(djStep(1, 9), 1.0f), 0.5f); // "Chop 1/32" at full depth chops
}

TEST(DJReverb, PumpingWithOffsetZeroStartsOnThePeriodBoundary)
{
    DJReverbRig rig;
    djSwitchOn(rig, DJReverb::kPumping, 0.5f);
    rig.module->setParameter(DJReverb::kParam1, djStep(5, 8));  // Rate 1
    rig.module->setParameter(DJReverb::kParam2, djStep(5, 11)); // Offs 0
    // The envelope's first point is 1 and its second 0: the pump gain falls right after each
    // beat and recovers towards its end. Sample it just after a beat and half a beat later.
    std::vector<float> gains;
    const int perBeat = 22050;
    std::vector<float> input(static_cast<std::size_t>(perBeat) * 3, 0.1f);
    std::vector<float> atBeat, midBeat;
    for (std::size_t at = 0; at < input.size(); at += kDJReverbBlock) {
        rig.run(std::vector<float>(kDJReverbBlock, 0.1f));
        const double beat = rig.info.songPosition;
        const double phase = beat - std::floor(beat);
        if (beat > 1.0 && phase > 0.05 && phase < 0.1)
            atBeat.push_back(rig.module->getPumpGain());
        if (beat > 1.0 && phase > 0.9 && phase < 0.97)
            midBeat.push_back(rig.module->getPumpGain());
    }
    ASSERT_FALSE(atBeat.empty());
    ASSERT_FALSE(midBeat.empty());
    for (float g : atBeat)
        EXPECT_LT(g, 0.3f);
    for (float g : midBeat)
        EXPECT_GT(g, 0.6f);
}

TEST(DJReverb, LfoAtHalfDepthOrLessSweepsAtOneHertz)
{
    for (float d : { 0.0f, 0.3f, 0.5f }) {
        DJReverbRig rig;
        djSwitchOn(rig, DJReverb::kLfo, d);
        rig.module->setParameter(DJReverb::kParam1, 1.0f); // resonance 6: e = 0 leaves Q at 0.5
        EXPECT_FLOAT_EQ(rig.module->getLfoRate(), 1.0f) << d;
        EXPECT_FLOAT_EQ(rig.module->getLfoQ(), 0.5f) << d;
        EXPECT_FLOAT_EQ(rig.module->getWetHighpassFrequency(), 250.0f) << d;
    }
    DJReverbRig deep;
    djSwitchOn(deep, DJReverb::kLfo, 1.0f);
    EXPECT_FLOAT_EQ(deep.module->getLfoRate(), 30.0f);
    EXPECT_FLOAT_EQ(deep.module->getWetHighpassFrequency(), 500.0f);
}

TEST(DJReverb, PreparedWhileOnIsHeardAtOnce)
{
    DJReverbRig rig;
    djSwitchOn(rig, DJReverb::kClassic1, 0.5f);
    rig.module->prepare(&rig.info);
    EXPECT_TRUE(rig.module->isOn());
    EXPECT_GT(rig.module->getWetGainTarget(), 0.5f);
    const std::vector<float> out = rig.run(djNoiseBurst(8820, 4410));
    EXPECT_GT(djEnergy(out, 4410, 8820), 1e-3);
}

TEST(DJReverb, TheFirstDropEchoesHalfABeatLater)
{
    DJReverbRig rig(44100.0f, 120.0, 0.25);
    rig.module->setParameter(DJReverb::kMode, djMode(DJReverb::kDrop));
    rig.module->setParameter(DJReverb::kDepth, 0.4f);
    rig.prepare();
    EXPECT_EQ(rig.module->getHalfBeat(), 11025);
    EXPECT_EQ(rig.module->getEchoDelay(), 11025);
    rig.run(djNoiseBurst(11025, 11025));
    // At a slower tempo the drop's start takes the half beat in force then.
    SongPosition::start(rig.info, 60.0, rig.info.songPosition);
    rig.module->tempoChanged(TransportChange::kTempo, 0.0);
    rig.module->setParameter(DJReverb::kOn, 1.0f);
    EXPECT_TRUE(rig.module->isArmed());
    EXPECT_EQ(rig.module->getEchoDelay(), 11025);
    rig.run(std::vector<float>(44100 * 2, 0.0f));
    EXPECT_TRUE(rig.module->isOn());
    EXPECT_EQ(rig.module->getEchoDelay(), 22050);
    EXPECT_NEAR(rig.module->getEchoLevelTarget(), 0.5f, 1e-6f);
}

TEST(DJReverb, ARiseThatNeverReachesFullSpeedEndsByItsGain)
{
    // Beats of a few samples leave the speed-up no room: the rise stalls below its playback
    // speed, fades and ends.
    DJReverbRig rig(44100.0f, 1.0e6, 0.0);
    rig.module->setParameter(DJReverb::kMode, djMode(DJReverb::kRise));
    rig.module->setParameter(DJReverb::kDepth, 0.4f);
    rig.prepare();
    rig.module->setParameter(DJReverb::kParam1, 0.0f);
    rig.run(djNoiseBurst(4410, 4410));
    rig.module->setParameter(DJReverb::kOn, 1.0f);
    const std::vector<float> out = rig.run(std::vector<float>(44100, 0.0f));
    EXPECT_TRUE(rig.module->isOn());
    EXPECT_FALSE(rig.module->isRisePlaying());
    EXPECT_TRUE(rig.module->hasDropEnded());
    EXPECT_TRUE(djAllFinite(out));
}

TEST(DJReverb, ARiseReplaysWhatItRecorded)
{
    DJReverbRig rig(44100.0f, 240.0, 0.0);
    rig.module->setParameter(DJReverb::kMode, djMode(DJReverb::kRise));
    rig.module->setParameter(DJReverb::kDepth, 0.4f);
    rig.prepare();
    rig.module->setParameter(DJReverb::kParam1, 0.0f); // Time 1/8
    rig.run(djNoiseBurst(22050, 22050));
    rig.module->setParameter(DJReverb::kOn, 1.0f);
    bool played = false;
    std::vector<float> all;
    for (int k = 0; k < 40 && !rig.module->hasDropEnded(); ++k) {
        const std::vector<float> out = rig.run(std::vector<float>(2205, 0.0f));
        played = played || rig.module->isRisePlaying();
        all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_TRUE(played);
    EXPECT_TRUE(rig.module->hasDropEnded());
    EXPECT_TRUE(djAllFinite(all));
    EXPECT_GT(djEnergy(all, 0, all.size() / 2), 1e-4);
}

// The beat, the drop and rise arithmetic and every ring index stay finite and in range at
// extreme tempos and without a tempo at all, in every mode.
TEST(DJReverb, EveryModeStaysFiniteAtExtremeTemposAndWithoutATempo)
{
    for (int mode = 0; mode < DJReverb::kModes; ++mode) {
        for (double bpm : { 1.0, 1000.0, 0.0 }) {
            DJReverbRig rig(44100.0f, bpm > 0.0 ? bpm : 120.0, -0.5);
            if (bpm == 0.0) {
                rig.info.beatsPerSample = 0.0;
                rig.info.samplesPerBeat = 0.0;
            }
            djSwitchOn(rig, mode, 0.9f);
            rig.module->setParameter(DJReverb::kParam1, 0.3f);
            rig.module->setParameter(DJReverb::kParam2, 0.7f);
            const std::vector<float> out = rig.run(djNoiseBurst(44100, 8820));
            EXPECT_TRUE(djAllFinite(out)) << mode << " at " << bpm;
        }
    }
}

TEST(DJReverb, ProcessAndSettersAllocateNothing)
{
    DJReverbRig rig;
    djSwitchOn(rig, DJReverb::kClassic1, 0.5f);
    std::vector<float> inL(kDJReverbBlock, 0.1f), inR(kDJReverbBlock, 0.1f);
    float* ins[2] = { inL.data(), inR.data() };
    CountingAllocator::Scope scope;
    for (int k = 0; k < 200; ++k) {
        const int mode = k % DJReverb::kModes;
        rig.module->setParameter(DJReverb::kMode, djMode(mode));
        rig.module->setParameter(DJReverb::kOn, 1.0f);
        rig.module->setParameter(DJReverb::kDepth, 0.01f * k);
        rig.module->setParameter(DJReverb::kParam1, 0.005f * k);
        rig.module->setParameter(DJReverb::kParam2, 1.0f - 0.005f * k);
        rig.module->setParameter(DJReverb::kLPHP, 0.3f);
        rig.module->setParameter(DJReverb::kFader, 0.8f);
        rig.module->tempoChanged(TransportChange::kTempo, 0.0);
        std::uint64_t flags = 0;
        rig.module->process(ins, ins, kDJReverbBlock, &flags, 0);
        rig.module->process(ins, ins, kDJReverbBlock, &flags, 0);
        SongPosition::advance(rig.info, 2 * kDJReverbBlock);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

// A module that played at another rate, prepared again, drops as one prepared only at the new
// rate: the fixed filters of the send and the wet signal are designed again for it, whether the
// module played a drop or only fed its tank there.
TEST(DJReverb, ADropAfterPlayingAtAnotherRatePlaysAsOnAModulePreparedOnlyAtItsRate)
{
    // The burst into the tank in drop mode, prepared at the rig's rate.
    const auto feed = [](DJReverbRig& rig) {
        rig.module->setParameter(DJReverb::kMode, djMode(DJReverb::kDrop));
        rig.module->setParameter(DJReverb::kDepth, 0.4f);
        rig.prepare();
        return rig.run(djNoiseBurst(11025, 11025));
    };
    const auto dropOf = [&feed](DJReverbRig& rig) {
        std::vector<float> out = feed(rig);
        rig.module->setParameter(DJReverb::kOn, 1.0f);
        const std::vector<float> tail = rig.run(std::vector<float>(44100 * 3, 0.0f));
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    DJReverbRig once;
    const std::vector<float> expected = dropOf(once);
    for (const bool dropped : { false, true }) {
        DJReverbRig again(96000.0f);
        if (dropped) {
            dropOf(again);
            again.module->setParameter(DJReverb::kOn, 0.0f);
        } else {
            feed(again);
        }
        again.info.setSampleRate(44100.0f);
        SongPosition::start(again.info, 120.0, 0.0);
        const std::vector<float> played = dropOf(again);
        ASSERT_EQ(played.size(), expected.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < played.size(); ++i)
            worst = std::max(worst, static_cast<double>(std::fabs(played[i] - expected[i])));
        EXPECT_LT(worst, 3.1623e-5) << (dropped ? "after a drop at 96 kHz" : "after playing at 96 kHz");
    }
}
