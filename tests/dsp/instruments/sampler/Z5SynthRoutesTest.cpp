/*
 * Checks how modulation rows and part settings reach a synth voice, by playing notes through a
 * sampler patch and comparing the voice's state or the rendered output with values worked out by
 * hand. A typical test builds a patch, selects the tone with useTone, sets parameters or rows,
 * sends a note and reads the newest voice. Where a test renders before the note, a follower has to
 * settle first; where it reads straight after the note, it wants the value before a block has
 * moved it.
 */
#include "tests/dsp/instruments/sampler/SamplerRig.h"

#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5PatchControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Values of the row fields as their list types take them.
constexpr float kRouteTestSourceSteps = 32.0f;
constexpr float kRouteTestModifierSteps = 50.0f;
constexpr float kRouteTestDestinationSteps = 19.0f;

// The division maps a list index onto 0..1, so source 16 of 32 is passed as 0.5 and the last one
// as 1.0. The two helpers below do the same with their own step counts, which have to match the
// lists or a row lands on a neighbouring entry.
float routeTestSource(int source) { return static_cast<float>(source) / kRouteTestSourceSteps; }
float routeTestModifier(int modifier) { return static_cast<float>(modifier) / kRouteTestModifierSteps; }
float routeTestDestination(int destination) { return static_cast<float>(destination) / kRouteTestDestinationSteps; }

// Indices for the three lists, then two plain 0..1 values. The depth is centred and acts as 2 ×
// depth − 1: 0.75 is +0.5, 1.0 is +1 and 0.0 is −100 %.
struct RouteTestRow {
    int source;
    int modifier;
    float amount;
    int destination;
    float depth;
};

// The names cross over here: `amount` goes to the modifier's parameter field, while `depth` goes
// to the field called kAmountField.
void routeTestSetRow(SamplerPatch& p, int row, const RouteTestRow& r)
{
    p.setRow(row, ModMatrix::kSourceField, routeTestSource(r.source));
    p.setRow(row, ModMatrix::kViaField, routeTestModifier(r.modifier));
    p.setRow(row, ModMatrix::kViaParameterField, r.amount);
    p.setRow(row, ModMatrix::kDestinationField, routeTestDestination(r.destination));
    p.setRow(row, ModMatrix::kAmountField, r.depth);
}

// The front of the list is the voice started last, so after a second note this gives the new voice
// and no longer the first. A note must have been started before the call.
Z5SynthVoice& routeTestVoice(SamplerPatch& p)
{
    return p.state(p.voices().front()).synth;
}

} // namespace

TEST(Z5SynthRoutes, PanGivesEqualPowerGainsOfTheEnvelopeAndAmplitude)
{
    struct Case {
        float pan;
        float left;
        float right;
    };
    // The squares of the two gains add up to 0.5 at every position: 0.70711² alone at the ends,
    // 0.5² + 0.5² in the middle.
    const Case cases[] = {{1.0f, 0.0f, 0.70711f}, {0.0f, 0.70711f, 0.0f}, {0.5f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        SamplerPatch p;
        ASSERT_TRUE(p.useTone());
        p.set(Z5Synth::kPan, c.pan);
        p.driver->render(256 * 60); // the pan follower settles
        SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
        p.driver->block(256);
        const Z5SynthVoice& v = routeTestVoice(p);
        // Both gains are compared relative to this product, with a tolerance that scales with it.
        // It has to be above zero, or silence on both sides would pass.
        const float g = v.ampEnvelopeOut * v.amplitude;
        ASSERT_GT(g, 0.0f);
        EXPECT_NEAR(v.leftGain, c.left * g, 1e-4f * g) << c.pan;
        EXPECT_NEAR(v.rightGain, c.right * g, 1e-4f * g) << c.pan;
    }
}

TEST(Z5SynthRoutes, ADelayRouteActsOnlyAtTheStart)
{
    SamplerPatch p;
    ASSERT_TRUE(p.useTone());
    // Depth 0.75 adds 0.5 to the delay: one second.
    routeTestSetRow(p, 0, {ModMatrix::kConstant, 0, 0.5f, ModMatrix::kDelay, 0.75f});
    p.driver->midi(0x90, 60, 100);
    p.driver->block(256);
    // The countdown starts at one second, 48000 frames, and the block just rendered has already
    // taken 256 of them.
    EXPECT_NEAR(routeTestVoice(p).delayCountdown, 48000 - 256, 2);
    p.driver->render(40000);
    // Only 40256 frames have been rendered by now, so the output is still exactly zero.
    EXPECT_EQ(synthPeak(p.driver->out.left, 0, 40000), 0.0f);
    // Later ticks leave the countdown alone.
    p.driver->render(16000);
    // The window opens 1000 frames after the delay runs out at 48000 and closes inside the 56256
    // frames rendered so far.
    EXPECT_GT(synthPeak(p.driver->out.left, 49000, 56000), 0.01f);
    // A voice started without the row starts at once.
    p.setRow(0, ModMatrix::kDestinationField, 0.0f);
    p.driver->out.clear();
    p.driver->midi(0x90, 64, 100);
    p.driver->render(2048);
    EXPECT_GT(synthPeak(p.driver->out.left, 0, 2048), 0.01f);
}

TEST(Z5SynthRoutes, TheDelayCountsSecondsOrWithSyncTwiceItsValueInBeats)
{
    struct Case {
        bool sync;
        double tempo;
        // Expected countdown at 48 kHz. Unsynced, 0.25 s is 12000 frames whatever the tempo.
        // Synced at 90 BPM a beat is 32000 frames and half of it 16000; at 160 BPM a beat is 18000
        // frames and half of it 9000.
        int frames;
    };
    // "Delay" 0.25 is a quarter of a second; synced, half a beat.
    const Case cases[] = {{false, 90.0, 12000}, {true, 90.0, 16000}, {true, 160.0, 9000}};
    for (const Case& c : cases) {
        SamplerPatch p(SamplerPatch::kRate, 256, c.tempo);
        ASSERT_TRUE(p.useTone());
        p.set(Z5Synth::kDelaySync, c.sync ? 1.0f : 0.0f);
        p.set(Z5Synth::kDelay, 0.25f);
        SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
        // No block is rendered between the note and this read, so the countdown still has its full
        // length.
        EXPECT_NEAR(routeTestVoice(p).delayCountdown, c.frames, 2) << c.sync << " " << c.tempo;
    }
}

TEST(Z5SynthRoutes, SampleAndHoldKeepsItsMemoryAcrossARebuildButANewVoiceStartsFresh)
{
    SamplerPatch p;
    ASSERT_TRUE(p.useTone());
    // Held once (the slowest rate never samples again) from the mod wheel into bus A.
    routeTestSetRow(p, 0, {ModMatrix::kModWheel, ModMatrix::kSampleHold, 1.0f, ModMatrix::kBusADest, 1.0f});
    // The wheel is still at 0 when this voice starts, so 0 is what it samples and holds.
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    p.driver->block(256);
    SynthMidi::sendRaw(*p.sampler, 0xB0, 1, 127);
    p.driver->render(256 * 60);
    Z5Voice* first = p.voices().front();
    // routes[2] belongs to row 0. The wheel has long been at its top, so a value of 0 shows that
    // the voice did not sample again.
    EXPECT_FLOAT_EQ(p.state(first).synth.routes[2].s2, 0.0f);
    // Another row's change rebuilds the routes.
    routeTestSetRow(p, 1, {ModMatrix::kVelocity, 0, 0.5f, ModMatrix::kBusBDest, 0.6f});
    p.driver->block(256);
    // Two rows make four routes, because two slots lie ahead of those of the rows. A rebuild that
    // reseeded its memory would now read 1 in routes[2].
    EXPECT_EQ(p.state(first).synth.routeCount, 4);
    EXPECT_FLOAT_EQ(p.state(first).synth.routes[2].s2, 0.0f);
    SynthMidi::sendRaw(*p.sampler, 0x90, 64, 100);
    p.driver->block(256);
    // The second voice takes its sample at its own start, when the wheel stands at 1.
    EXPECT_NEAR(p.state(p.voices().front()).synth.routes[2].s2, 1.0f, 1e-3f);
}

TEST(Z5SynthRoutes, ARowRepointedFromLagToSmoothReseedsFromItsSource)
{
    SamplerPatch p;
    ASSERT_TRUE(p.useTone());
    SynthMidi::sendRaw(*p.sampler, 0xB0, 1, 127);
    // The wheel arrives at 1 before the row and the voice exist, so the lag starts from the top
    // and has something to hold on to.
    p.driver->render(256 * 80);
    routeTestSetRow(p, 0, {ModMatrix::kModWheel, ModMatrix::kLag, 0.9f, ModMatrix::kBusADest, 1.0f});
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    p.driver->block(256);
    SynthMidi::sendRaw(*p.sampler, 0xB0, 1, 0);
    p.driver->render(256 * 80);
    Z5SynthVoice& v = routeTestVoice(p);
    // The source has been at 0 for 80 blocks, yet the slow lag still remembers more than 0.9.
    EXPECT_GT(v.routes[2].s1, 0.9f);
    p.setRow(0, ModMatrix::kViaField, routeTestModifier(ModMatrix::kSmooth));
    p.driver->block(256);
    // Had the memory passed from one kind to the other, it would still be near 0.9. It drops
    // within a block because a changed kind starts again from the source, which is 0.
    EXPECT_LT(v.routes[2].s1, 0.05f);
}

// Two samplers in one process, prepared one after the other at different rates: a fade route
// on the amplitude takes the same time in each, counted in its own control rate.
TEST(Z5SynthRoutes, AFadeRouteTakesItsOwnTimeInSamplersPreparedAtDifferentRates)
{
    // Fade In at 0.35 on Amp, depth -100 %: the level falls as 1 − s1², s1 rising over 0.251 s.
    const float viaParameter = 0.35f;
    // 0.01 × 10^1.4 is 0.251 s. The level 1 − s1² reaches one half where s1 is √0.5, so at 0.707
    // of the fade, about 0.178 s.
    const double fadeSeconds = 0.01 * std::pow(10.0, 4.0 * viaParameter);
    const double halfLevelSeconds = fadeSeconds * std::sqrt(0.5);
    constexpr double kWindowSeconds = 0.004; // two periods of the tone
    constexpr double kSpanSeconds = 0.4;
    struct Case {
        float firstRate;
        float secondRate;
    };
    // Both orders are tried, so that neither the first nor the last prepared rate can pass by
    // luck. A fade counted in the other sampler's rate would reach half level near 0.082 s or
    // 0.387 s, far outside the tolerance.
    const Case cases[] = {{44100.0f, 96000.0f}, {96000.0f, 44100.0f}};
    for (const Case& c : cases) {
        SamplerPatch first(c.firstRate);
        SamplerPatch second(c.secondRate);
        for (SamplerPatch* p : {&first, &second}) {
            const float rate = p->driver->info.sampleRate;
            SCOPED_TRACE(rate);
            ASSERT_TRUE(p->useTone());
            routeTestSetRow(*p, 0, {ModMatrix::kConstant, ModMatrix::kFadeIn, viaParameter, ModMatrix::kAmp, 0.0f});
            p->driver->midi(0x90, 60, 100);
            p->driver->render(static_cast<std::size_t>(rate * kSpanSeconds));
            const std::vector<float>& out = p->driver->out.left;
            const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
            // By 15 ms s1 is only about 0.06, so the level has lost less than half a percent and
            // can serve as the reference.
            const float start = synthPeak(out, at(0.005), at(0.015));
            ASSERT_GT(start, 0.01f);
            // Stays negative when no window falls below half, which fails the comparison after the
            // loop.
            double halfAt = -1.0;
            // The window moves on by a quarter of its length, 1 ms, and its end is what gets
            // recorded. That makes the result up to 4 ms late, well within the 15 ms allowed.
            for (double t = 0.015; t + kWindowSeconds < kSpanSeconds && halfAt < 0.0; t += kWindowSeconds / 4.0)
                if (synthPeak(out, at(t), at(t + kWindowSeconds)) < 0.5f * start)
                    halfAt = t + kWindowSeconds;
            EXPECT_NEAR(halfAt, halfLevelSeconds, 0.015);
            EXPECT_LT(synthPeak(out, at(fadeSeconds + 0.02), out.size()), 1e-3f * start);
        }
    }
}

TEST(Z5SynthRoutes, ResonanceRoutedAboveOneIsHeldAtOne)
{
    SamplerPatch p;
    ASSERT_TRUE(p.useTone());
    p.set(Z5Synth::kResonance, 1.0f);
    // The setting is already at its top, so what the row adds goes past the limit.
    routeTestSetRow(p, 0, {ModMatrix::kConstant, 0, 0.5f, ModMatrix::kReso, 1.0f});
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    p.driver->render(1024);
    EXPECT_FLOAT_EQ(routeTestVoice(p).resonance, 1.0f);
    for (float x : p.driver->out.left)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(Z5SynthRoutes, ARowOnDetuneMovesTheDetuneAccumulator)
{
    SamplerPatch p;
    ASSERT_TRUE(p.useTone());
    routeTestSetRow(p, 0, {ModMatrix::kConstant, 0, 0.5f, Z5Synth::kSubclassDestination, 0.75f});
    // Shows that the sampler's matrix kept this destination and did not clamp it to the last of
    // its own.
    EXPECT_EQ(p.sampler->getMatrix().row(0).destination, Z5Synth::kSubclassDestination);
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    p.driver->render(512);
    // The 0.5 that stands without a row, plus 0.5 from depth 0.75.
    EXPECT_NEAR(p.state(p.voices().front()).detune, 0.5f + 0.5f, 1e-5f);
}

TEST(Z5SynthRoutes, TheMatrixTakesOneDestinationPastItsOwnOnlyWhenItsOwnerAsks)
{
    struct Case {
        int count;
        int step;
        int kept;
    };
    // The matrix's own destinations end at 18. Asking for one more lets 19 through, a count of 40
    // gives no more than that, and a count of 3 does not go below the matrix's own.
    const Case cases[] = {{ModMatrix::kDestinationCount, 19, 18}, {ModMatrix::kDestinationCount + 1, 19, 19},
                          {ModMatrix::kDestinationCount + 1, 25, 19}, {40, 25, 19}, {3, 18, 18}};
    for (const Case& c : cases) {
        ModMatrix m;
        m.setDestinationCount(c.count);
        m.setRowParameter(ModMatrix::kDestinationField, c.step, 1.0f);
        EXPECT_EQ(m.row(0).destination, c.kept) << c.count << " " << c.step;
    }
}

// The multiplying kinds of the part's routes, against their formulas (s the source, m the
// modifier, A the amount, D the depth).
TEST(Z5SynthRoutes, ThePartRoutesMultiplyTheAmplitudeByTheirKind)
{
    struct Case {
        int kind;
        bool withModifier;
        float amount;
        float depth;
    };
    const Case cases[] = {{1, true, 0.75f, 0.5f},  {1, false, 0.75f, 0.5f}, {2, true, 0.75f, -0.5f},
                          {2, true, 0.25f, 0.5f},  {3, true, 0.25f, 0.8f},  {4, true, 0.25f, 0.6f},
                          {4, true, 0.8f, -0.6f},  {3, false, 0.25f, 0.8f}, {4, false, 0.25f, 0.6f}};
    // Velocity 1..127 maps onto 0..1, hence (64 − 1) / 126 = 0.5.
    const float s = 63.0f / 126.0f; // velocity 64
    for (const Case& c : cases) {
        SamplerPatch p;
        ASSERT_TRUE(p.useTone());
        Z5PatchControls controls;
        controls.glideTime = 1.0f;
        controls.lfo1SourceA = ModMatrix::kVelocity;
        // The modifier is knob 1, whose value of 0.6 is set through editValues[0]; 0 leaves the
        // route without one.
        controls.lfo1SourceB = c.withModifier ? ModMatrix::kKnob1 : 0;
        controls.editValues[0] = 0.6f;
        controls.lfo1Destination = ModMatrix::kAmp;
        controls.lfo1AmpMode = static_cast<std::uint32_t>(c.kind);
        controls.lfo1Mix = c.amount;
        controls.lfo1Depth = c.depth;
        ASSERT_TRUE(p.sampler->setData(Z5Patch::kControlsDataId, &controls, sizeof controls));
        SynthMidi::sendRaw(*p.sampler, 0x90, 60, 64);
        p.driver->block(256);
        const float A = c.amount;
        const float D = c.depth;
        const float m = c.withModifier ? 0.6f : 0.0f;
        float factor = 1.0f;
        float added = 0.0f;
        if (c.kind == 1 || c.kind == 2) {
            // v runs from 2(1 − A)D at m = 0 to D at m = 1. With A 0.75 and D 0.5 that is 0.25 to
            // 0.5, so m = 0.6 gives 0.4 and the soft form gives 0.4 × 0.5 + 1 − 0.4 = 0.8.
            const float a = c.withModifier ? (2.0f * A - 1.0f) * D : 0.0f;
            const float b = c.withModifier && A > 0.0f ? D - a : D;
            const float v = m * a + b;
            const bool hard = c.kind == 2 && D < 0.0f;
            factor = hard ? std::max(0.0f, v * s + 1.0f) : std::max(0.0f, v * s + 1.0f - std::fabs(v));
        } else if (!c.withModifier) {
            // Kinds 3 and 4 fall back to adding here: D 0.8 adds 0.4 to the amplitude and the
            // factor stays 1.
            added = D * s; // a plain route without its modifier
        } else if (c.kind == 3) {
            const float a = (A - 0.5f) * D;
            const float b = (1.0f - A) * D;
            // For A 0.25 and D 0.8, a is −0.2 and b is 0.6, so the factor is −0.12 + 0.48 × 0.5 +
            // 1 − 0.6 = 0.52.
            factor = std::max(0.0f, m * -std::fabs(a) + (a * m + b) * s + 1.0f - std::fabs(b));
        } else {
            const float o = D >= 0.0f ? 1.0f - (1.0f - A) * 2.0f * D : 1.0f;
            const float a = (A - 0.5f) * D;
            const float t = D >= 0.0f ? D * (2.5f - 3.0f * A) : D * (1.5f - A);
            const float m1 = t <= 0.0f ? -t : t;
            const float b = t <= 0.0f ? 2.0f * t : 0.0f;
            // A parabola in s. For A 0.25 and D 0.6, o is 0.1, a is −0.15 and m1 is 1.05 with b at
            // 0, giving −0.045 + 0.2625 + 0.1 = 0.3175.
            factor = std::max(0.0f, (m * a) * s + m1 * s * s + b * s + o);
        }
        const float level = p.sampler->getSmoothedLevel();
        EXPECT_NEAR(routeTestVoice(p).amplitude, level * factor + added, 1e-5f)
            << "kind " << c.kind << " modifier " << c.withModifier << " A " << A << " D " << D;
    }
}

TEST(Z5SynthRoutes, UnisonAndFilterModeSettingsChangeNothing)
{
    auto render = [](bool changed) {
        SamplerPatch p;
        // An ASSERT returns without a value, which a lambda that returns the samples cannot do, so
        // this is an EXPECT.
        EXPECT_TRUE(p.useTone());
        if (changed) {
            p.set(Z5Synth::kUnisonVoices, 1.0f);
            p.set(Z5Synth::kUnisonDetune, 1.0f);
            p.set(Z5Synth::kUnisonPan, 0.0f);
            p.set(Z5Synth::kFilterMode, 1.0f);
        }
        p.driver->midi(0x90, 60, 100);
        p.driver->render(4096);
        return p.driver->out.left;
    };
    // Compared sample for sample without a tolerance, each render coming from a fresh patch.
    EXPECT_EQ(render(true), render(false));
}

TEST(Z5SynthRoutes, TheAlternateSourceFlipsWithEveryStartedNote)
{
    SamplerPatch p;
    ASSERT_TRUE(p.useTone());
    std::vector<float> values;
    for (int key = 60; key < 66; ++key) {
        SynthMidi::sendRaw(*p.sampler, 0x90, static_cast<std::uint8_t>(key), 100);
        values.push_back(p.state(p.voices().front()).synth.alternate);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(std::fabs(values[i]), 1.0f);
        if (i > 0) {
            // Only the change of sign is fixed; which sign comes first is left open.
            EXPECT_EQ(values[i], -values[i - 1]);
        }
    }
}

TEST(Z5SynthRoutes, GlideMovesTheNextNoteFromTheLastOne)
{
    SamplerPatch p;
    ASSERT_TRUE(p.useTone());
    p.set(Z5Synth::kGlideMode, 1.0f); // On
    p.set(Z5Synth::kGlideTime, 0.5f);
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    SynthMidi::sendRaw(*p.sampler, 0x90, 72, 100);
    Z5SynthVoice& v = p.state(p.voices().front()).synth;
    const float from = 0.0f;
    // Key 60 is the zero of the pitch scale, so key 72 lies twelve semitones above it, scaled by
    // the key tracking.
    const float to = 12.0f * Z5Synth::kSemitoneLog * p.sampler->getPitchKeytrack();
    // Nothing has been rendered yet, so the new voice still stands at the pitch of the first note.
    EXPECT_NEAR(v.glideCurrent, from, 1e-6f);
    EXPECT_NEAR(v.glideTarget, to, 1e-6f);
    p.driver->render(4096);
    // After 4096 frames the glide has covered more than a tenth of the way but has not arrived.
    EXPECT_GT(v.glideCurrent, from + 0.1f * (to - from));
    EXPECT_LT(v.glideCurrent, to);
}
