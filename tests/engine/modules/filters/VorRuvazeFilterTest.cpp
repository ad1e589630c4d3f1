/*
 * Checks five filter modules against rules they share and against worked models of their sound.
 * Tests common to the family go through a visitor that hands each module class to a generic
 * lambda; the others name a class directly. Each builds a module, starts voices from it and
 * compares the result with a bare kernel, a closed formula or a table of gains. Mode lists differ
 * in length, so a mode is addressed as index / (count - 1) on a 0…1 parameter. The groups run from
 * the module's record and texts, through block-by-block voice behaviour, to measured frequency
 * responses.
 */
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/filters/VorRuvazeFilter.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Vor::Filter;

namespace {
namespace VorRuvazeFilterTestHelpers {
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
constexpr int kCutoff = 5;
} // namespace VorRuvazeFilterTestHelpers
constexpr int kDryWet = VorEffect::kDryWetParameter;

// A parameter index with its value; lists of these are applied in order, so a later entry for the
// same index wins.
struct Setting {
    int index;
    float value;
};

// Value of mode `index` in a list of `count` modes.
float modeValueVorRuvazeFilter(int index, int count) { return static_cast<float>(index) / static_cast<float>(count - 1); }

// Stereo buffers that start at zero. The tables returned by in() and out() are members, so they
// must not outlive the object; one in() table may serve as both input and output of a render.
struct VorRuvazeFilterBuffers {
    explicit VorRuvazeFilterBuffers(std::size_t n) : inL(n), inR(n), outL(n), outR(n) {}
    float** in()
    {
        ins = { inL.data(), inR.data() };
        return ins.data();
    }
    float** out()
    {
        outs = { outL.data(), outR.data() };
        return outs.data();
    }
    // The angle steps of 0.013 and 0.021 radians are about 99 Hz and 160 Hz at 48 kHz, so the
    // channels carry different signals. Equal seeds give equal buffers, which the in-place
    // comparison relies on.
    void fill(std::size_t seed)
    {
        for (std::size_t i = 0; i < inL.size(); ++i) {
            inL[i] = static_cast<float>(std::sin(0.013 * static_cast<double>(i + seed)));
            inR[i] = static_cast<float>(std::cos(0.021 * static_cast<double>(i + seed)));
        }
    }
    std::vector<float> inL, inR, outL, outR;
    std::array<float*, 2> ins {}, outs {};
};

class RuvazeTest : public SingletonFixture {
protected:
    // Indices that T does not have are skipped, so one settings list can serve classes with 7, 8
    // or 9 parameters. The handles are locals of the tests and are therefore gone before the
    // fixture's rig, which the modules are built on.
    template <typename T>
    ModuleHandle<T> make(std::initializer_list<Setting> settings = {})
    {
        ModuleHandle<T> module = makeFilter<T>(rig, "f");
        for (const Setting& s : settings)
            if (s.index < module->getNumParameters())
                module->setParameter(s.index, s.value);
        return module;
    }

    RatedInstrument rig;
};

// An empty object that carries a type as a value. A generic lambda gets the class back through
// decltype(member)::Type, without a module having to be built first.
template <typename T>
struct VorRuvazeFilterMember {
    using Type = T;
};

// Every member in turn: f(VorRuvazeFilterMember<T>) for each module class.
template <typename F>
void forEachMemberVorRuvazeFilter(F&& f)
{
    f(VorRuvazeFilterMember<VorRuvazeVa1Filter> {});
    f(VorRuvazeFilterMember<VorRuvazeKorg35Filter> {});
    f(VorRuvazeFilterMember<VorRuvazeDizizFilter> {});
    f(VorRuvazeFilterMember<VorRuvazeSVFFilter> {});
    f(VorRuvazeFilterMember<VorRuvazeDiodeFilter> {});
}

// Gain in dB at each of `hz` through a fresh voice of T with `settings` on the module.
template <typename T>
std::vector<double> gainsOf(RatedInstrument& rig, std::vector<Setting> settings, const std::vector<double>& hz)
{
    // Each call has its own module, so the settings of one table row cannot leak into the next.
    ModuleHandle<T> module = makeFilter<T>(rig, "g");
    // There is no range check here, unlike in make(), so the caller must list only indices that T
    // has.
    for (const Setting& s : settings)
        module->setParameter(s.index, s.value);
    FilterGainMeter meter;
    meter.rate = VorRuvazeFilterTestHelpers::kRate;
    std::vector<double> gains;
    for (double f : hz) {
        auto* voice = startFilterVoice<typename T::Voice>(*module);
        gains.push_back(meter.gainDb(renderOf(*voice), f));
        module->stopAllVoices(true);
    }
    return gains;
}

} // namespace

// ---- Module

TEST_F(RuvazeTest, TheEffectFactoryCreatesEachMemberByTagWithItsRecordAndParameters)
{
    struct Case {
        const char* tag;
        const char* name;
        float loadWeight;
        int parameters;
        std::vector<std::string> names;
        // A type cannot be stored in a table, so each row keeps a dynamic_cast to its class behind
        // a plain function pointer; lambdas without captures convert to one.
        bool (*isItsClass)(VorPlugin*);
    };
    const Case cases[] = {
        { "@VLLFVA1", "Ruvaze VA1 Filter", 0.1f, 7, { "Cutoff", "Output" },
          [](VorPlugin* m) { return dynamic_cast<VorRuvazeVa1Filter*>(m) != nullptr; } },
        { "@RIVUKorg35", "Ruvaze Korg35 Filter", 0.25f, 8, { "Cutoff", "Rez", "Output" },
          [](VorPlugin* m) { return dynamic_cast<VorRuvazeKorg35Filter*>(m) != nullptr; } },
        { "@RIVUDiziz", "Ruvaze Diziz Filter", 0.25f, 9, { "Cutoff", "Rez", "Bass Comp", "Output" },
          [](VorPlugin* m) { return dynamic_cast<VorRuvazeDizizFilter*>(m) != nullptr; } },
        { "@VLLFSVF", "Ruvaze SVF Filter", 0.25f, 9, { "Cutoff", "Rez", "SEM", "Output" },
          [](VorPlugin* m) { return dynamic_cast<VorRuvazeSVFFilter*>(m) != nullptr; } },
        { "@RIVUDiode", "Ruvaze Diode Filter", 0.25f, 9, { "Cutoff", "Rez", "Bass Comp", "Output" },
          [](VorPlugin* m) { return dynamic_cast<VorRuvazeDiodeFilter*>(m) != nullptr; } },
    };
    ASSERT_NE(Vudarar::Executionner<Vor::PluginFactory>::getInstance(), nullptr);
    for (const auto& c : cases) {
        ModuleHandle<VorPlugin> created(Vudarar::GlobalFactory<VorEffect>::getInstance().create(c.tag, &rig, "f"));
        ASSERT_NE(created.get(), nullptr) << c.tag;
        EXPECT_TRUE(c.isItsClass(created.get())) << c.tag;
        auto* filter = dynamic_cast<VorFilter*>(created.get());
        ASSERT_NE(filter, nullptr) << c.tag;
        const VorPluginInfo* info = created->getPluginInfo();
        EXPECT_STREQ(info->key, c.tag);
        EXPECT_STREQ(info->displayName, c.name);
        EXPECT_STREQ(info->category, "Filters\\Multi");
        EXPECT_EQ(info->flags, 0x1eu);
        EXPECT_EQ(info->loadWeight, c.loadWeight);
        // Compares addresses: the registry must hold the very record the module returns, not an
        // equal copy.
        EXPECT_EQ(Vor::PluginFactory::findRegisteredInfo(VorPluginKind::Effect, c.tag), info);
        EXPECT_EQ(created->getPath(), c.tag);
        ASSERT_EQ(created->getNumParameters(), c.parameters) << c.tag;
        EXPECT_EQ(created->getNumOutputs(), 2);
        for (int i = 0; i < static_cast<int>(c.names.size()); ++i) {
            EXPECT_EQ(created->getParameterName(5 + i), c.names[i]) << c.tag << " " << i;
            // Cutoff is the first own parameter and starts in the middle; the others start at 0,
            // which for the last one, Output, means the first mode of the list.
            EXPECT_EQ(created->getParameterDefault(5 + i), i == 0 ? 0.5f : 0.0f) << c.tag << " " << i;
            EXPECT_EQ(created->getParameterNumSteps(5 + i), 0) << c.tag << " " << i;
        }
        EXPECT_EQ(created->getParameterDefault(kDryWet), 1.0f) << c.tag;
        EXPECT_EQ(filter->getWaveformVersion(), 1u) << c.tag;
        for (int i = 0; i < VorEffect::kNumEffectParameters; ++i)
            filter->setParameter(i, 0.25f);
        EXPECT_EQ(filter->getWaveformVersion(), 1u) << c.tag;
        // The effect parameters left the version at 1, and each own parameter must add exactly
        // one. A module with 7 parameters therefore ends at 3 and one with 9 at 5. The value 0.3
        // differs from both defaults, 0.5 and 0, so each call is a real change.
        std::uint32_t expected = 1;
        for (int i = 5; i < c.parameters; ++i) {
            filter->setParameter(i, 0.3f);
            EXPECT_EQ(filter->getWaveformVersion(), ++expected) << c.tag << " " << i;
        }
    }
}

TEST_F(RuvazeTest, EachMemberListsItsModesAndShowsTheModeClampedToTheList)
{
    struct Case {
        VorPlugin* module;
        int modeIndex;
        std::vector<std::string> modes;
    };
    auto va1 = make<VorRuvazeVa1Filter>();
    auto korg = make<VorRuvazeKorg35Filter>();
    auto diziz = make<VorRuvazeDizizFilter>();
    auto svf = make<VorRuvazeSVFFilter>();
    auto diode = make<VorRuvazeDiodeFilter>();
    const std::vector<std::string> eight { "LPF1", "LPF2", "LPF3", "LPF4", "ANM_LPF1", "ANM_LPF2", "ANM_LPF3", "ANM_LPF4" };
    const Case cases[] = {
        { va1.get(), 6, { "LPF1", "HPF1", "APF1", "ANM_LPF1" } },
        { korg.get(), 7, { "LPF2", "HPF2", "ANM_LPF2" } },
        { diziz.get(), 8, eight },
        { svf.get(), 8, { "LPF2", "HPF2", "BPF2", "BSF2", "ANM_LPF2" } },
        { diode.get(), 8, eight },
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.modes.size());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(c.module->getParameterDisplay(c.modeIndex, modeValueVorRuvazeFilter(i, n)), c.modes[i]) << i;
        // Lies 0.6 of a step past the end. With four modes it is 1 + 0.6 / 3 = 1.2, which scales
        // to 3.6 and rounds to 4, beyond the last index 3, so it has to be held back.
        EXPECT_EQ(c.module->getParameterDisplay(c.modeIndex, 1.0f + 0.6f / static_cast<float>(n - 1)), c.modes.back());
        EXPECT_EQ(c.module->getParameterDisplay(c.modeIndex, 7.0f), c.modes.back());
        EXPECT_EQ(c.module->getParameterDisplay(c.modeIndex, -3.0f), c.modes.front());
        // NaN compares false with every bound, so an ordinary clamp may let it pass; the expected
        // result is the first mode.
        EXPECT_EQ(c.module->getParameterDisplay(c.modeIndex, NAN), c.modes.front());
    }
}

TEST_F(RuvazeTest, ParametersDisplayFrequencyModeSwitchAndPercentText)
{
    auto va1 = make<VorRuvazeVa1Filter>();
    auto korg = make<VorRuvazeKorg35Filter>();
    auto diziz = make<VorRuvazeDizizFilter>();
    auto svf = make<VorRuvazeSVFFilter>();
    auto diode = make<VorRuvazeDiodeFilter>();
    struct Case {
        VorPlugin* module;
        int index;
        float value;
        const char* text;
    };
    // The nearest mode wins. With eight modes 0.05 × 7 = 0.35 gives index 0 and 0.1 × 7 = 0.7
    // gives index 1; with five modes 0.625 × 4 = 2.5 rounds up to index 3. The SEM switch still
    // reads OFF at exactly 0.5.
    const Case cases[] = {
        { va1.get(), 5, 0.0f, "8 Hz" },         { svf.get(), 5, 0.5f, "320 Hz" },   { diode.get(), 5, 1.0f, "12.54 kHz" },
        { diziz.get(), 8, 0.05f, "LPF1" },      { diode.get(), 8, 0.1f, "LPF2" },   { va1.get(), 6, 0.5f, "APF1" },
        { korg.get(), 7, 0.5f, "HPF2" },        { svf.get(), 8, 0.5f, "BPF2" },     { svf.get(), 8, 0.625f, "BSF2" },
        { svf.get(), 7, 0.5f, "OFF" },          { svf.get(), 7, 0.51f, "ON" },      { korg.get(), 6, 0.5f, "50 %" },
        { diziz.get(), 7, 0.5f, "50 %" },       { diode.get(), 6, 0.5f, "50 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.module->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    // The parameter does not run linearly in hertz: its middle is near the geometric mean of the
    // two ends, about 320 Hz, and far below half of the top.
    EXPECT_NEAR(VorRuvazeVa1Filter::cutoffFrequency(0.0f), 8.18f, 0.01f);
    EXPECT_NEAR(VorRuvazeVa1Filter::cutoffFrequency(0.5f), 320.38f, 0.01f);
    EXPECT_NEAR(VorRuvazeVa1Filter::cutoffFrequency(1.0f), 12543.85f, 0.05f);
    // The unit is chosen before rounding. 999.6 is below 1000, so it stays in hertz and rounds up
    // to "1000 Hz", while 1000.0 already moves to kilohertz.
    EXPECT_EQ(Vudarar::formatFrequency(999.6f), "1000 Hz");
    EXPECT_EQ(Vudarar::formatFrequency(1000.0f), "1.00 kHz");
}

// ---- Voice frame

TEST_F(RuvazeTest, OnlyACutoffOrResonanceThatDiffersFromTheCachedPairRecomputesCoefficients)
{
    auto diode = make<VorRuvazeDiodeFilter>();
    auto* voice = startFilterVoice<VorRuvazeDiodeFilter::Voice>(*diode);
    ASSERT_NE(voice, nullptr);
    VorRuvazeFilterBuffers b(64);
    b.fill(0);
    voice->render(b.in(), b.out(), 0, 64);
    // By the end of its first block the voice has computed its coefficients once; the cases below
    // count on from here.
    const std::uint64_t first = voice->coefficientUpdates;
    EXPECT_EQ(first, 1u);
    struct Case {
        int index;
        float value;
        std::uint64_t more;
    };
    // Mode (8) and Bass Comp (7) are not part of the cached pair, and 0.5 and 0.0 repeat the
    // defaults of Cutoff and Rez, so the first four cases add nothing. 0.7 and 0.3 each change one
    // half of the pair, and the last 0.7 equals the cutoff already cached.
    const Case cases[] = { { 8, 0.6f, 0 }, { 7, 1.0f, 0 }, { 5, 0.5f, 0 }, { 6, 0.0f, 0 },
                           { 5, 0.7f, 1 }, { 6, 0.3f, 1 }, { 5, 0.7f, 0 } };
    std::uint64_t expected = first;
    for (const auto& c : cases) {
        voice->setModulationValue(c.index, c.value);
        voice->render(b.in(), b.out(), 0, 64);
        expected += c.more;
        EXPECT_EQ(voice->coefficientUpdates, expected) << c.index << " " << c.value;
    }
    auto svf = make<VorRuvazeSVFFilter>();
    auto* sv = startFilterVoice<VorRuvazeSVFFilter::Voice>(*svf);
    sv->render(b.in(), b.out(), 0, 64);
    const std::uint64_t before = sv->coefficientUpdates;
    // The switch and the mode must reach the voice although the counter stands still, so they
    // cannot depend on the recompute; saturationOn shows that the switch has arrived.
    sv->setModulationValue(7, 1.0f);
    sv->setModulationValue(8, 1.0f);
    sv->render(b.in(), b.out(), 0, 64);
    EXPECT_EQ(sv->coefficientUpdates, before);
    EXPECT_TRUE(sv->saturationOn);
}

TEST_F(RuvazeTest, AfterASampleRateChangeTheFirstBlockFiltersAtTheSameHertz)
{
    auto va1 = make<VorRuvazeVa1Filter>();
    auto* voice = startFilterVoice<VorRuvazeVa1Filter::Voice>(*va1);
    VorRuvazeFilterBuffers b(VorRuvazeFilterTestHelpers::kBlock);
    b.fill(3);
    voice->render(b.in(), b.out(), 0, VorRuvazeFilterTestHelpers::kBlock);
    rig.plugin->setSampleRate(96000.0f);
    va1->setSampleRate(96000.0f);
    // The impulse follows a block of signal on the same running voice. The expected first sample
    // has no term for that earlier signal, so a match also shows that the old filter state was
    // dropped with the rate change.
    std::fill(b.inL.begin(), b.inL.end(), 0.0f);
    std::fill(b.inR.begin(), b.inR.end(), 0.0f);
    b.inL[0] = b.inR[0] = 1.0f;
    voice->render(b.in(), b.out(), 0, VorRuvazeFilterTestHelpers::kBlock);
    // tan(π · fc / rate) for 320.38 Hz is about 0.01048 at 96 kHz, so the first sample is about
    // 0.01038. Coefficients kept from 48 kHz would give about 0.0205 and fail.
    const double g = std::tan(3.141592653589793 * VorRuvazeVa1Filter::cutoffFrequency(0.5f) / 96000.0);
    EXPECT_NEAR(b.outL[0], g / (1.0 + g), 1e-6);
    EXPECT_NEAR(b.outR[0], g / (1.0 + g), 1e-6);
}

TEST_F(RuvazeTest, DryWetZeroPassesTheInputAndOneGivesTheFilterAloneInPlaceOrNot)
{
    forEachMemberVorRuvazeFilter([&](auto member) {
        using T = typename decltype(member)::Type;
        const std::string tag = T::kTag;
        auto module = this->template make<T>();
        // A negative kRezParameter marks a class without resonance, so the index must be tested
        // before it is used.
        if (T::kRezParameter >= 0)
            module->setParameter(T::kRezParameter, 0.4f);
        auto* voice = startFilterVoice<typename T::Voice>(*module);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(voice) % 32, 0u) << "voices are 32-byte aligned";
        VorRuvazeFilterBuffers b(VorRuvazeFilterTestHelpers::kBlock);
        b.fill(11);
        voice->setModulationValue(kDryWet, 0.0f);
        voice->render(b.in(), b.out(), 0, VorRuvazeFilterTestHelpers::kBlock);
        EXPECT_EQ(b.outL, b.inL) << tag;
        EXPECT_EQ(b.outR, b.inR) << tag;

        // Dry/Wet 1 against the bare kernel, on separate buffers and in place.
        typename T::Kernel kernel;
        // The sample rate goes in first, because the coefficients computed next depend on it. A
        // class without resonance is given 1.0 as its second argument.
        kernel.rate.setSampleRate(VorRuvazeFilterTestHelpers::kRate);
        kernel.updateCoefficients(T::cutoffFrequency(0.5f), T::kRezParameter >= 0 ? T::resonanceOf(0.4f) : 1.0f);
        // The Dry/Wet of 0 was set on this voice alone. It is stopped, and the two voices started
        // next take their value from the module.
        module->stopAllVoices(true);
        module->setParameter(kDryWet, 1.0f);
        voice = startFilterVoice<typename T::Voice>(*module);
        auto* inPlace = startFilterVoice<typename T::Voice>(*module);
        VorRuvazeFilterBuffers shared(VorRuvazeFilterTestHelpers::kBlock);
        // Uses the same seed as `b`, whose input is still intact because its voice writes to
        // separate outputs.
        shared.fill(11);
        voice->render(b.in(), b.out(), 0, VorRuvazeFilterTestHelpers::kBlock);
        float** io = shared.in();
        inPlace->render(io, io, 0, VorRuvazeFilterTestHelpers::kBlock);
        for (int i = 0; i < VorRuvazeFilterTestHelpers::kBlock; ++i) {
            // Mode 0 advances both channels by one sample as a pair, so the kernel has to be
            // stepped in sample order. Voice and kernel may differ by 1e-6, relative once the
            // level exceeds 1, while the in-place and separate renders must agree exactly.
            const Pair y = kernel.template step<0, false>(Pair { b.inL[i], b.inR[i] });
            ASSERT_NEAR(b.outL[i], y[0], 1e-6f * std::max(1.0f, std::fabs(y[0]))) << tag << " " << i;
            ASSERT_NEAR(b.outR[i], y[1], 1e-6f * std::max(1.0f, std::fabs(y[1]))) << tag << " " << i;
            ASSERT_EQ(shared.inL[i], b.outL[i]) << tag << " " << i;
            ASSERT_EQ(shared.inR[i], b.outR[i]) << tag << " " << i;
        }
    });
}

TEST_F(RuvazeTest, AModeOutsideTheListLeavesTheOutputsUntouched)
{
    forEachMemberVorRuvazeFilter([&](auto member) {
        using T = typename decltype(member)::Type;
        auto module = this->template make<T>();
        auto* voice = startFilterVoice<typename T::Voice>(*module);
        VorRuvazeFilterBuffers b(VorRuvazeFilterTestHelpers::kBlock);
        b.fill(5);
        // These values fall outside the list of every class. With three modes 1.5 × 2 = 3 is one
        // past the last index and -0.75 × 2 = -1.5 is below the first; longer lists scale them
        // further out.
        for (float value : { 1.5f, -0.75f, 40.0f }) {
            voice->setModulationValue(T::kModeParameter, value);
            std::fill(b.outL.begin(), b.outL.end(), 7.0f);
            std::fill(b.outR.begin(), b.outR.end(), -7.0f);
            // An unknown mode does not end the voice, so render returns true. The markers 7 and -7
            // show that neither silence nor the dry signal was written.
            EXPECT_TRUE(voice->render(b.in(), b.out(), 0, VorRuvazeFilterTestHelpers::kBlock));
            for (int i = 0; i < VorRuvazeFilterTestHelpers::kBlock; ++i) {
                ASSERT_EQ(b.outL[i], 7.0f) << T::kTag << " " << value;
                ASSERT_EQ(b.outR[i], -7.0f) << T::kTag << " " << value;
            }
        }
    });
}

TEST_F(RuvazeTest, ARestartedVoiceStartsFromZeroState)
{
    auto va1 = make<VorRuvazeVa1Filter>();
    VorRuvazeFilterBuffers b(VorRuvazeFilterTestHelpers::kBlock);
    // The first round may get an unused voice, so it is the later rounds that show whether a voice
    // taken again still remembers its last signal.
    for (int round = 0; round < 3; ++round) {
        auto* voice = startFilterVoice<VorRuvazeVa1Filter::Voice>(*va1);
        std::fill(b.inL.begin(), b.inL.end(), 0.0f);
        std::fill(b.inR.begin(), b.inR.end(), 0.0f);
        b.inL[0] = b.inR[0] = 1.0f;
        voice->render(b.in(), b.out(), 0, VorRuvazeFilterTestHelpers::kBlock);
        EXPECT_NEAR(b.outL[0], voice->kernel.stage.G, 1e-7f) << round;
        EXPECT_NEAR(b.outR[0], voice->kernel.stage.G, 1e-7f) << round;
        // Leaves signal in the filter's memory before the voice is stopped. If starting did not
        // reset it, the first sample of the next round would no longer equal stage.G.
        b.fill(static_cast<std::size_t>(round));
        voice->render(b.in(), b.out(), 0, VorRuvazeFilterTestHelpers::kBlock);
        va1->stopAllVoices(true);
    }
}

TEST_F(RuvazeTest, TheVa1LowPassImpulseResponseFollowsItsClosedForm)
{
    auto va1 = make<VorRuvazeVa1Filter>();
    std::vector<float> r(VorFilter::kImpulseResponseLength);
    va1->computeImpulseResponse(r.data());
    const double g = std::tan(3.141592653589793 * VorRuvazeVa1Filter::cutoffFrequency(0.5f) / VorRuvazeFilterTestHelpers::kRate);
    // About 0.02054 for 320.38 Hz at 48 kHz, and the first sample of the response.
    const double G = g / (1.0 + g);
    EXPECT_NEAR(r[0], G, 1e-7);
    // After the impulse the filter's state is 2G, of which (1 - G) reaches the output, so sample 1
    // is about 0.04024. Each later step multiplies the state by 1 - 2G, about 0.9589.
    for (std::size_t i = 1; i < r.size(); ++i)
        ASSERT_NEAR(r[i], 2.0 * G * (1.0 - G) * std::pow(1.0 - 2.0 * G, static_cast<double>(i - 1)), 1e-6) << i;
}

TEST_F(RuvazeTest, TheImpulseResponseIsAFreshKernelsStepsWithoutDryWetOrBypass)
{
    forEachMemberVorRuvazeFilter([&](auto member) {
        using T = typename decltype(member)::Type;
        constexpr int kModes = T::kNumModes;
        // Dry/Wet 0 and bypass on would hide the filter in a voice, yet the response must come out
        // as if neither were set. Index 7 does not exist in the VA1 class and is skipped by
        // make(); in the Korg35 class it is the mode, which the loop below sets again.
        auto module = this->template make<T>({ { 5, 0.6f }, { 6, 0.7f }, { 7, 0.8f }, { kDryWet, 0.0f }, { VorPlugin::kBypassParameter, 1.0f } });
        auto* voice = startFilterVoice<typename T::Voice>(*module);
        VorRuvazeFilterBuffers b(VorRuvazeFilterTestHelpers::kBlock);
        b.fill(2);
        // Leaves a running voice with signal in its memory, so a response computed from that
        // voice's kernel rather than a fresh one would not match.
        voice->render(b.in(), b.out(), 0, VorRuvazeFilterTestHelpers::kBlock);
        for (int m = 0; m < kModes; ++m) {
            module->setParameter(T::kModeParameter, modeValueVorRuvazeFilter(m, kModes));
            // The filler 9 shows any sample that is not written.
            std::vector<float> r(VorFilter::kImpulseResponseLength, 9.0f);
            module->computeImpulseResponse(r.data());
            // The same steps through a voice at Dry/Wet 1.
            module->setParameter(kDryWet, 1.0f);
            module->setParameter(VorPlugin::kBypassParameter, 0.0f);
            // Started after Dry/Wet and bypass have been changed, so its output is the filter
            // alone.
            auto* fresh = startFilterVoice<typename T::Voice>(*module);
            VorRuvazeFilterBuffers pulse(VorFilter::kImpulseResponseLength);
            std::fill(pulse.inL.begin(), pulse.inL.end(), 0.0f);
            std::fill(pulse.inR.begin(), pulse.inR.end(), 0.0f);
            pulse.inL[0] = pulse.inR[0] = 1.0f;
            // Whole blocks are rendered, so kImpulseResponseLength must be a multiple of 512;
            // otherwise the last block would run past the end of the buffers.
            for (int start = 0; start < static_cast<int>(VorFilter::kImpulseResponseLength); start += VorRuvazeFilterTestHelpers::kBlock)
                fresh->render(pulse.in(), pulse.out(), start, VorRuvazeFilterTestHelpers::kBlock);
            for (std::size_t i = 0; i < r.size(); ++i)
                ASSERT_NEAR(r[i], pulse.outL[i], 1e-6f * std::max(1.0f, std::fabs(r[i]))) << T::kTag << " mode " << m << " " << i;
            module->stopVoiceOf(fresh);
            // Restores the dry, bypassed module, so that the response of the next mode is computed
            // under the same conditions.
            module->setParameter(kDryWet, 0.0f);
            module->setParameter(VorPlugin::kBypassParameter, 1.0f);
        }
    });
}

// ---- Responses

TEST_F(RuvazeTest, ResponsesMatchTheModelAroundTheCutoff)
{
    // The cutoff at parameter 5's default of 0.5, which no row below changes; the probes are
    // placed around it.
    constexpr double kFc = 320.38;
    const std::vector<double> hz { kFc / 10.0, kFc / 2.0, kFc, 2.0 * kFc, 10.0 * kFc };
    constexpr double kFloor = -60.0; // entries at this figure are an upper bound
    struct Case {
        const char* what;
        // Runs when the row is reached, not when the table is built. The lambdas capture by
        // reference, so the table must not outlive `hz` and `mode`.
        std::function<std::vector<double>()> measure;
        std::array<double, 5> db;
    };
    const auto mode = [](int index, int count) { return modeValueVorRuvazeFilter(index, count); };
    // Some rows can be checked by hand. A one-pole low-pass is at 1/√2, or -3.01 dB, at its cutoff
    // and at 1/√5, or -6.99 dB, an octave above; the high-pass nearly mirrors it, and the all-pass
    // stays at 0 dB. Resonance 0.5 lifts the SVF low-pass from -3.01 to 22.35 dB at the cutoff.
    const Case cases[] = {
        { "VA1 LPF1", [&] { return gainsOf<VorRuvazeVa1Filter>(rig, { { 6, mode(0, 4) } }, hz); },
          { -0.04, -0.97, -3.01, -6.99, -20.17 } },
        { "VA1 HPF1", [&] { return gainsOf<VorRuvazeVa1Filter>(rig, { { 6, mode(1, 4) } }, hz); },
          { -20.04, -6.99, -3.01, -0.97, -0.04 } },
        { "VA1 APF1", [&] { return gainsOf<VorRuvazeVa1Filter>(rig, { { 6, mode(2, 4) } }, hz); }, { 0, 0, 0, 0, 0 } },
        { "Korg35 LPF2", [&] { return gainsOf<VorRuvazeKorg35Filter>(rig, { { 7, mode(0, 3) } }, hz); },
          { 0.01, 0.09, -2.23, -11.96, -40.06 } },
        { "Korg35 HPF2", [&] { return gainsOf<VorRuvazeKorg35Filter>(rig, { { 7, mode(1, 3) } }, hz); },
          { -19.94, -4.97, 0.78, 1.05, 0.06 } },
        { "Korg35 LPF2 Rez 0.5", [&] { return gainsOf<VorRuvazeKorg35Filter>(rig, { { 6, 0.5f }, { 7, mode(0, 3) } }, hz); },
          { 0.07, 1.76, 3.79, -10.28, -40.00 } },
        { "Diziz LPF4", [&] { return gainsOf<VorRuvazeDizizFilter>(rig, { { 8, mode(3, 8) } }, hz); },
          { -0.17, -3.88, -12.04, -27.97, kFloor } },
        { "Diziz LPF4 Rez 0.5 Bass Comp 1",
          [&] { return gainsOf<VorRuvazeDizizFilter>(rig, { { 6, 0.5f }, { 7, 1.0f }, { 8, mode(3, 8) } }, hz); },
          { 0.10, 2.83, 3.52, -18.26, kFloor } },
        { "SVF LPF2", [&] { return gainsOf<VorRuvazeSVFFilter>(rig, { { 8, mode(0, 5) } }, hz); },
          { 0.00, -0.26, -3.01, -12.31, -40.26 } },
        { "SVF BPF2", [&] { return gainsOf<VorRuvazeSVFFilter>(rig, { { 8, mode(2, 5) } }, hz); },
          { -20.00, -6.29, -3.01, -6.29, -20.13 } },
        { "SVF BSF2", [&] { return gainsOf<VorRuvazeSVFFilter>(rig, { { 8, mode(3, 5) } }, hz); },
          { -0.09, -2.76, kFloor, -2.76, -0.09 } },
        { "SVF LPF2 Rez 0.5", [&] { return gainsOf<VorRuvazeSVFFilter>(rig, { { 6, 0.5f }, { 8, mode(0, 5) } }, hz); },
          { 0.09, 2.49, 22.35, -9.56, -40.17 } },
        { "Diode LPF1", [&] { return gainsOf<VorRuvazeDiodeFilter>(rig, { { 8, mode(0, 8) } }, hz); },
          { 8.08, -0.16, -3.50, -7.53, -20.21 } },
        { "Diode LPF4", [&] { return gainsOf<VorRuvazeDiodeFilter>(rig, { { 8, mode(3, 8) } }, hz); },
          { -4.50, -19.46, -30.85, -47.10, kFloor } },
    };
    for (const auto& c : cases) {
        const std::vector<double> got = c.measure();
        for (std::size_t i = 0; i < hz.size(); ++i) {
            // Bound entries are copies of the same constant, so an exact comparison finds them.
            // Other entries get 0.2 dB down to -40 dB and 1 dB below that, so -40.00 is held
            // tightly and -40.06 is not.
            if (c.db[i] == kFloor)
                EXPECT_LE(got[i], kFloor) << c.what << " at " << hz[i] << " Hz";
            else
                EXPECT_NEAR(got[i], c.db[i], c.db[i] >= -40.0 ? 0.2 : 1.0) << c.what << " at " << hz[i] << " Hz";
        }
    }
}
