/*
 * Pushes the instrument to its limits: voice blocks that are too small, values outside their
 * ranges, high sample rates and a busy audio path. Each test builds a patch, prepares the driver,
 * sends notes and rows, and renders. It then judges the output or counters instead of exact sound.
 * Reads outside a table may leave no trace in the output, so a memory checker shows more here than
 * the assertions alone.
 */
#include "tests/dsp/instruments/analoguepoly/AnaloguePolyRig.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(AnaloguePolySanitized, BlocksTooSmallForItsVoicesRefuseEveryNote)
{
    // Leaves 16 bytes beyond the base voice, too few for this instrument's own voice type, so
    // playsNotes() has to answer false.
    PolyPatch p(44100.0f, 512, sizeof(Z5Voice) + 16);
    Poly* poly = p.add();
    ASSERT_NE(poly, nullptr);
    EXPECT_FALSE(poly->playsNotes());
    p.driver.prepare();
    p.driver.midi(0x90, 60, 100);
    p.driver.render(4096);
    EXPECT_EQ(p.voices(), 0);
    // The note is refused before the observer is even asked for a voice, and the output is exactly
    // zero, not just quiet.
    EXPECT_EQ(p.driver.log.count(ObserverEvent::kVoiceRequest), 0);
    EXPECT_EQ(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.0f);
}

TEST(AnaloguePolySanitized, HostileValuesAndModulationBeyondTheRangesStayInsideTheTables)
{
    PolyPatch p(44100.0f, 256);
    Poly* poly = p.add();
    ASSERT_NE(poly, nullptr);
    // Switches to the long voice list, so that more voices can sound at once.
    poly->setData(Poly::kVoiceListId, nullptr, 0);
    p.driver.prepare();
    // Two values lie outside 0 to 1 and one is NaN. The list ends with 0.5, so each row is back at
    // a valid value before the next row is tried.
    const float values[] = {0.0f, 1.0f, -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    for (int index = 0; index < Poly::kParameterCount; ++index) {
        for (const float v : values) {
            p.set(index, v);
            // The note starts after the value is set, so both the row change and a fresh voice
            // start meet it.
            p.driver.midi(0x90, static_cast<std::uint8_t>(21 + index), 127);
            p.driver.render(256);
        }
    }
    // Every route at full depth toward the top of its destination, audio-rate FM included.
    const int full[] = {Poly::kLFO1Depth, Poly::kMod1Depth, Poly::kMod2Depth, Poly::kEnv3StartLevel, Poly::kLpfEnv,
                        Poly::kLpfCutoff, Poly::kLpfKey, Poly::kVeloDepth, Poly::kVeloDepth2, Poly::kMWDepth,
                        Poly::kATDepth, Poly::kOsc1EnvShape, Poly::kOsc2EnvShape, Poly::kOsc1QuadDetune};
    struct Routing {
        float lfo1Dest, modDest, modSource, lfo2Dest, env3Dest, veloDest;
    };
    const Routing routings[] = {{0.5f, 5.0f / 9.0f, 0.67f, 7.0f / 9.0f, 0.1f, 0.25f},
                                {0.25f, 0.0f, 1.0f, 8.0f / 9.0f, 0.5f, 1.0f},
                                {1.0f, 3.0f / 9.0f, 0.0f, 1.0f, 0.2f, 0.5f}};
    for (const Routing& r : routings) {
        for (int index : full)
            p.set(index, 1.0f);
        p.set(Poly::kLFO1Dest, r.lfo1Dest);
        p.set(Poly::kMod1Dest, r.modDest);
        p.set(Poly::kMod1Source, r.modSource);
        p.set(Poly::kMod2Dest, r.lfo2Dest);
        p.set(Poly::kEnv3Dest, r.env3Dest);
        p.set(Poly::kVeloDest, r.veloDest);
        p.set(Poly::kOsc1Quad, 1.0f);
        p.set(Poly::kModLfoRate, 1.0f);
        // Mod wheel and channel pressure are raised to the top, otherwise the wheel and aftertouch
        // depths set above would have nothing to scale.
        p.driver.midi(0xB0, 1, 127);
        p.driver.midi(0xD0, 127, 0);
        // The highest and the lowest key, with the largest and the smallest starting velocity,
        // stretch key tracking and velocity both ways.
        p.driver.midi(0x90, 127, 127);
        p.driver.midi(0x90, 0, 1);
        p.driver.render(8192);
    }
    // Data bytes above 127 are not valid MIDI, so the instrument must cope with them itself. The
    // bend that follows is the highest a 14-bit value can hold.
    p.driver.midi(0x90, 0xFF, 0xFF);
    p.driver.midi(0xE0, 0x7F, 0x7F);
    p.driver.midi(0xB0, 64, 127);
    p.driver.render(4096);
    // Reset controllers, all notes off and all sound off, sent after the pedal was pressed, so the
    // shutdown starts with voices that may be held by it.
    p.driver.midi(0xB0, 121, 0);
    p.driver.midi(0xB0, 123, 0);
    p.driver.midi(0xB0, 120, 0);
    p.driver.render(4096);
    // The output is not cleared between renders, so these two checks cover everything since the
    // first value was set.
    EXPECT_TRUE(allFiniteAndNormal(p.driver.out.left));
    EXPECT_TRUE(allFiniteAndNormal(p.driver.out.right));
}

TEST(AnaloguePolySanitized, TheDoublerRingHoldsItsReadDistanceAtHighRates)
{
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        PolyPatch p(rate, 512);
        Poly* poly = p.add();
        p.driver.prepare();
        // The required length grows with the sample rate: 8000 samples at 44.1 kHz and 34829 at
        // 192 kHz, about three times the longest read distance given below.
        EXPECT_GE(poly->getDoublerLength(), static_cast<int>(2.0f * 4000.0f * rate / 44100.0f)) << rate;
        p.set(Poly::kDoubling, 1.0f);
        p.set(Poly::kDoublingDetune, 1.0f);
        p.set(Poly::kWidth, 1.0f);
        // A triangle through a lowered, unmoving filter has no steep edges of its own. With a saw,
        // the normal jumps would hide those the step check looks for.
        p.set(Poly::kOsc1Shape, 0.0f); // triangle
        p.set(Poly::kMixOsc2, 0.0f);
        p.set(Poly::kLpfCutoff, 0.45f);
        p.set(Poly::kLpfKey, 0.0f);
        p.set(Poly::kLpfEnv, 0.5f);
        // Key 24 gives the longest read distance: 4 sr / 65.4 Hz, above 10,000 samples at 192 kHz.
        p.driver.midi(0x90, 24, 100);
        p.driver.render(static_cast<std::size_t>(3.0f * rate));
        // The right channel carries the doubled copy; a read past the ring would jump.
        const std::vector<float>& r = p.driver.out.right;
        // Skips the first 0.2 s, where the note is still building up. It also keeps r[i - 1]
        // inside the buffer on the first pass.
        const std::size_t from = static_cast<std::size_t>(0.2f * rate);
        float peak = 0.0f, step = 0.0f;
        for (std::size_t i = from; i < r.size(); ++i) {
            peak = std::max(peak, std::fabs(r[i]));
            step = std::max(step, std::fabs(r[i] - r[i - 1]));
        }
        // Makes sure the doubled copy sounds at all before its smoothness is judged. The step
        // limit is relative, a tenth of the peak, so it does not depend on loudness.
        EXPECT_GT(peak, 0.01f) << rate;
        EXPECT_LT(step, 0.1f * peak) << rate;
    }
}

TEST(AnaloguePolyAllocation, TheAudioPathAllocatesNothing)
{
    PolyPatch p(48000.0f, 256);
    Poly* poly = p.add();
    ASSERT_NE(poly, nullptr);
    poly->setData(Poly::kVoiceListId, nullptr, 0);
    p.driver.prepare();
    // A first render outside the counted part, so that preparation is over before counting starts.
    p.driver.render(1024);
    // Declared outside the scope so the count can be taken while counting and checked afterwards,
    // when the test library may allocate freely.
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            // Six notes a round, ten frames apart and one key higher each round. Only every second
            // one is released below, so held notes pile up and force stealing.
            for (int k = 0; k < 6; ++k)
                p.driver.midi(0x90, static_cast<std::uint8_t>(40 + k + round), 100, k * 10);
            p.driver.midi(0xB0, 64, round % 2 == 0 ? 127 : 0, 20);
            p.driver.midi(0xE0, 0, static_cast<std::uint8_t>(64 + round));
            p.set(Poly::kLpfCutoff, 0.1f * static_cast<float>(round));
            // Round 3 drops the limit from 10 voices to 5 while notes are sounding, which also
            // takes the path that cuts surplus voices.
            p.set(Poly::kPolyphony, round == 3 ? 0.5f : 1.0f);
            p.set(Poly::kModLfoMode, round % 2 == 0 ? 1.0f : 0.0f);
            p.driver.render(512);
            for (int k = 0; k < 6; k += 2)
                p.driver.midi(0x80, static_cast<std::uint8_t>(40 + k + round), 0);
            // Varies the first argument from 0 to 4 and uses both values of the second, so that
            // both kinds of stealing are counted.
            poly->stealVoice(round % 5, round % 2 == 0);
            p.driver.render(512);
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}
