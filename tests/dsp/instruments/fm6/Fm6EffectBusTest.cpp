// FM6's effect slots measured on what they do to a note: each bus slot processes its own bus
// and no other; the slots build the tape delay, the multitap delay and the vintage flanger with
// the construction flags the instrument gives them; the engine's control tick reads its sources
// from the newest of two overlapping voices.

#include "dsp/instruments/fm6/FM6.h"

#include "dsp/effects/delays/MultiTapDelay.h"
#include "dsp/effects/delays/TapeDelay.h"
#include "dsp/effects/filters/HighpassFilter.h"
#include "dsp/effects/modulation/VintageFlanger.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include "tests/dsp/instruments/fm6/Fm6SlotRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
using Ysk::Z5M::FM6::Fm6EffectKinds;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {

constexpr float kBusRate = 48000.0f;
constexpr int kBusPiece = 64;          // the engine renders its slots in pieces of the control period
constexpr int kBusKey = 45;            // 110 Hz
constexpr std::size_t kBusNote = 24000; // 0.5 s held
constexpr std::size_t kBusTail = 48000;  // 1 s after the note off: a delay's repeats
constexpr std::size_t kBusSettle = 4800;
constexpr int kBusHighpass = 8;
constexpr int kBusTapeDelay = 6;
constexpr int kBusMultitap = 7;
constexpr int kBusVintageFlanger = 14;
constexpr int kBusGlobalSlot = 3; // Global Effect1 offers every kind

double db(double ratio) { return 20.0 * std::log10(ratio); }

struct SlotSetting {
    int p;
    float value;
};

// One note of operator 1 sent to `bus` (0..2) only, with `kind` in `slot` (kind 0: every slot off).
StereoSignal busNote(int bus, int slot, int kind, const std::vector<SlotSetting>& settings)
{
    SynthPatchDriver driver(SynthStream::Settings{kBusRate, 256});
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    driver.setParameter(0, Fm6Row::kEnvelope + Fm6Row::kEnvRelease, 0.1f);
    for (int b = 0; b < 3; ++b)
        driver.setParameter(0, Fm6Row::kOperator + Fm6Row::kOpMix + b, b == bus ? 1.0f : 0.0f);
    if (kind != 0) {
        driver.setParameter(0, Fm6Row::kEffectKind + slot, fm6SlotKindValue(kind));
        EXPECT_NE(fm6->getEffect(slot), nullptr) << "kind " << kind << " in slot " << slot;
        for (const SlotSetting& s : settings)
            driver.setParameter(0, fm6SlotParameterRow(slot, s.p), s.value);
    }
    driver.midi(0x90, kBusKey, 100);
    driver.render(kBusNote);
    driver.midi(0x80, kBusKey, 0);
    driver.render(kBusTail);
    return driver.out;
}

double fundamentalDb(const std::vector<float>& x)
{
    const std::vector<float> held(x.begin() + static_cast<std::ptrdiff_t>(kBusSettle),
                                  x.begin() + static_cast<std::ptrdiff_t>(kBusNote));
    return db(windowedMagnitudeAt(held, kBusRate, 440.0 * std::exp2((kBusKey - 69) / 12.0)) + 1e-30);
}

// `module`, made, prepared and reset as a slot makes it and set as the slot's rows were, run over
// `input` in the engine's pieces.
StereoSignal runAlone(vqDSP& module, const StereoSignal& input, const std::vector<SlotSetting>& settings)
{
    vqStreamInfo info;
    SynthStream::fill(info, SynthStream::Settings{kBusRate, kBusPiece});
    module.prepare(&info);
    module.resetToDefaults();
    for (const SlotSetting& s : settings)
        module.setParameter(s.p, s.value);
    StereoSignal out{ input.left, input.right };
    for (std::size_t at = 0; at < out.size(); at += kBusPiece) {
        const auto n = static_cast<std::int64_t>(std::min<std::size_t>(kBusPiece, out.size() - at));
        float* pair[2] = { out.left.data() + at, out.right.data() + at };
        std::uint64_t flags = 0;
        module.process(pair, pair, n, &flags, 0);
    }
    return out;
}

float largestDifference(const StereoSignal& a, const StereoSignal& b)
{
    float d = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        d = std::max({ d, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i]) });
    return d;
}

} // namespace

TEST(Fm6EffectBus, EachBusSlotProcessesItsOwnBusAndNoOther)
{
    // A high-pass at 1 kHz in Effect1, Effect2 or Effect3: a 110 Hz note sent to that slot's bus
    // comes out as the same filter alone makes of the note with the slot off; a note on another
    // bus passes untouched.
    const std::vector<SlotSetting> cutoff = { { 0, 1.0f } };
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE("Effect" + std::to_string(slot + 1));
        const StereoSignal off = busNote(slot, slot, 0, {});
        const StereoSignal on = busNote(slot, slot, kBusHighpass, cutoff);
        HighpassFilter alone(nullptr, nullptr);
        const StereoSignal expected = runAlone(alone, off, cutoff);
        const double peak = peakAbs(off.left);
        ASSERT_GT(peak, 0.01);
        EXPECT_LT(largestDifference(on, expected), 1e-4 * peak) << "the bus went through the slot's filter";
        EXPECT_LT(fundamentalDb(on.left), fundamentalDb(off.left) - 20.0) << "a 1 kHz high-pass takes 110 Hz down";
        EXPECT_NEAR(fundamentalDb(on.left), fundamentalDb(expected.left), 0.1);

        const int other = (slot + 1) % 3;
        const StereoSignal elsewhere = busNote(other, slot, kBusHighpass, cutoff);
        const StereoSignal elsewhereOff = busNote(other, slot, 0, {});
        EXPECT_LT(largestDifference(elsewhere, elsewhereOff), 1e-5 * peak)
            << "a note on bus " << other + 1 << " does not pass the slot";
    }
}

TEST(Fm6EffectBus, SlotsBuildTheTapeDelayWithLinearHeadLevelsAndTheVintageFlangerWithoutExtendedFeedback)
{
    // Each kind in the global slot sounds as the module built with the instrument's flag and not
    // as the one built with the other: head levels linear (not squared) in the tape delay, the
    // vintage flanger's feedback up to 1 (not 1.135).
    struct Case {
        int kind;
        std::vector<SlotSetting> settings;
        std::unique_ptr<vqDSP> (*make)(bool flag);
        bool slotFlag;
    };
    const Case cases[] = {
        { kBusTapeDelay,
          { { TapeDelay::kFirstHead + TapeDelay::kHeadOn, 1.0f },
            { TapeDelay::kFirstHead + TapeDelay::kHeadMix, 0.5f },
            { TapeDelay::kFirstHead + 3 * TapeDelay::kHeadFields + TapeDelay::kHeadOn, 0.0f },
            { TapeDelay::kFeedback, 0.0f } },
          [](bool flag) { return std::unique_ptr<vqDSP>(new TapeDelay(nullptr, nullptr, flag)); }, false },
        { kBusVintageFlanger,
          { { 2 /* Feedback */, 1.0f }, { 4 /* Mix */, 1.0f } },
          [](bool flag) { return std::unique_ptr<vqDSP>(new VintageFlanger(nullptr, nullptr, flag)); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Fm6EffectKinds::find(c.kind)->name);
        const StereoSignal off = busNote(0, kBusGlobalSlot, 0, {});
        const StereoSignal on = busNote(0, kBusGlobalSlot, c.kind, c.settings);
        const std::unique_ptr<vqDSP> same = c.make(c.slotFlag);
        const std::unique_ptr<vqDSP> other = c.make(!c.slotFlag);
        const StereoSignal asBuilt = runAlone(*same, off, c.settings);
        const StereoSignal otherFlag = runAlone(*other, off, c.settings);
        const double peak = peakAbs(on.left);
        ASSERT_GT(peak, 0.001);
        EXPECT_LT(largestDifference(on, asBuilt), 1e-4 * peak);
        EXPECT_GT(largestDifference(on, otherFlag), 0.05 * peak) << "the flag is heard";
    }
}

TEST(Fm6EffectBus, TheMultitapSlotShowsItsTapDelaysInPercent)
{
    SynthPatchDriver driver(SynthStream::Settings{kBusRate, 256});
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    driver.setParameter(0, Fm6Row::kEffectKind + kBusGlobalSlot, fm6SlotKindValue(kBusMultitap));
    ASSERT_NE(dynamic_cast<MultiTapDelay*>(fm6->getEffect(kBusGlobalSlot)), nullptr);
    MultiTapDelay timed(nullptr, nullptr, false);
    for (int tap = 0; tap < MultiTapDelay::kNumTaps; ++tap) {
        const int p = MultiTapDelay::tapIndex(tap, MultiTapDelay::kTapDelay);
        char inSlot[64] = {}, asTime[64] = {};
        fm6->getParameterInfo(fm6SlotParameterRow(kBusGlobalSlot, p))->type->formatValueWithUnit(inSlot, sizeof inSlot, 0.5f);
        timed.getParameterInfo(p)->type->formatValueWithUnit(asTime, sizeof asTime, 0.5f);
        EXPECT_NE(std::string(inSlot).find('%'), std::string::npos) << "tap " << tap << ": " << inSlot;
        EXPECT_EQ(std::string(asTime).find('%'), std::string::npos) << "tap " << tap << ": " << asTime;
    }
}

TEST(Fm6EffectBus, TheEngineTickReadsItsSourcesFromTheNewestVoice)
{
    // Matrix slot 1 on source 29 "Note" (key / 127): the engine pass's source meter shows the key
    // of the voice at the head of the chain, the one started last; once it has gone, the other.
    SynthPatchDriver driver(SynthStream::Settings{kBusRate, 256});
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    for (int e = 0; e < 6; ++e)
        driver.setParameter(0, Fm6Row::kEnvelope + Fm6Row::kEnvelopeRows * e + Fm6Row::kEnvRelease, 0.0f);
    driver.setParameter(0, Fm6Row::kMatrix + Fm6Row::kMatrixSource, 29.0f / 35.0f);
    driver.setParameter(0, Fm6Row::kMatrix + Fm6Row::kMatrixEnabled, 1.0f);
    auto meter = [&] {
        std::int64_t size = 0;
        return *static_cast<const float*>(fm6->getData(Fm6Engine::kSourceMeterId, &size));
    };
    struct Step {
        std::uint8_t status;
        int key;
        int expectedKey; // the key the meter shows afterwards
    };
    const Step steps[] = { { 0x90, 40, 40 }, { 0x90, 80, 80 }, { 0x90, 60, 60 }, { 0x80, 60, 80 }, { 0x80, 80, 40 } };
    for (const Step& s : steps) {
        driver.midi(s.status, static_cast<std::uint8_t>(s.key), s.status == 0x90 ? 100 : 0);
        driver.render(12000); // long enough for a released voice to end and leave the chain
        EXPECT_FLOAT_EQ(meter(), static_cast<float>(s.expectedKey) / 127.0f)
            << (s.status == 0x90 ? "on " : "off ") << s.key;
    }
}
