/*
 * Runs modulators through the calls made while audio is playing and expects no memory allocation
 * from them. Modules and their voice pools are built first, and the counting scope opens after
 * that, so setup is not counted. Two templates drive a per-voice module and a global one through
 * the same rounds, one for envelopes and one for LFOs and the curve interpolator. The pressure,
 * smoother, selector and mapper tests spell out their own steps. Counts are per thread, so the
 * calls run on the thread that opened the scope.
 */
#include "engine/modules/modulators/envelopes/VorADSR.h"
#include "engine/modules/modulators/envelopes/VorExtendedEnvelope.h"
#include "engine/modules/modulators/VorPolyPressure.h"
#include "engine/modules/modulators/VorDiscreteValueMapper.h"
#include "engine/modules/modulators/VorSmoother.h"
#include "engine/modules/modulators/VorValueSelector.h"
#include "engine/modules/modulators/curves/VorCurveInterpolator.h"
#include "engine/modules/modulators/lfos/VorLFOExt.h"
#include "engine/modules/modulators/lfos/VorLorenzLFO.h"
#include "engine/modules/modulators/lfos/VorRosslerLFO.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Felu::Test;
using Vor::VorADSR;
using Vor::VorExtendedEnvelope;
using Vor::VorPolyPressure;

namespace {

// Both messages name note 60, so the note-off releases the note that the note-on started.
const unsigned char kNoteOn[3] = { 0x90, 60, 100 };
const unsigned char kNoteOff[3] = { 0x80, 60, 0 };

// Start, trigger, ticks, parameter changes, legato and note-off of a per-voice module, then
// global MIDI on a global one; answers the allocations counted on this thread.
template <typename Module, typename Voice>
std::size_t allocationsOfTheAudioPath(RatedInstrument& rig)
{
    auto perVoice = makeModulator<Module>(rig, VorPlugin::kPerVoiceLevel, "a");
    auto global = makeModulator<Module>(rig, VorPlugin::kGlobalLevel, "b");
    // Opened after both modules exist, because creating them and building their pools may
    // allocate.
    CountingAllocator::Scope scope;
    for (int round = 0; round < 4; ++round) {
        // Rounds play notes 60 to 63, each started after the previous voice was released and
        // ticked on, so later starts meet a pool already in use.
        auto* voice = playNote<Voice>(*perVoice, static_cast<std::uint8_t>(60 + round));
        for (int t = 0; t < 50; ++t)
            voice->processControlRate();
        // Sustain takes 0.3, 0.4, 0.5 and 0.6 while the voice is sounding, so each round brings a
        // real change. Release is set to the same 0.2 each time.
        perVoice->setParameter(Module::kSustain, 0.3f + 0.1f * static_cast<float>(round));
        perVoice->setParameter(Module::kRelease, 0.2f);
        perVoice->processControlRate();
        voice->setNoteAndVelocity(70, 90, false);
        // Puts the voice back on note 60, the note that the note-off below names, whichever note
        // the round began with.
        voice->setNoteAndVelocity(60, 90, true);
        voice->noteOff(0, 60, 0);
        // Ticks on after the note-off, so the release is covered as well as the held part of the
        // note.
        for (int t = 0; t < 50; ++t)
            voice->processControlRate();
        global->processMidiEvent(kNoteOn);
        global->processMidiEvent(kNoteOff);
        global->processControlRate();
    }
    // The count is taken while both modules are still alive, so destroying them has no part in it.
    return scope.allocations();
}

} // namespace

TEST(ModulatorsAllocation, TheAudioPathOfEveryModulatorAllocatesNothing)
{
    RatedInstrument rig(48000.0f);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((allocationsOfTheAudioPath<VorADSR, VorADSR::Voice>(rig)), 0u) << "envelope";
    EXPECT_EQ((allocationsOfTheAudioPath<VorExtendedEnvelope, VorExtendedEnvelope::Voice>(rig)), 0u)
        << "extended envelope";

    // The envelope helper needs kSustain and kRelease from its module, so pressure gets a sequence
    // of its own.
    auto pressure = makeModulator<VorPolyPressure>(rig, VorPlugin::kPerVoiceLevel, "p");
    // Set before the scope opens, which leaves this settings change out of the count.
    pressure->getPressureSettings().setMonoPressure(true);
    CountingAllocator::Scope scope;
    auto* voice = playNote<VorPolyPressure::Voice>(*pressure);
    // Channel 0 and note 60 match the defaults of playNote(), so the pressure is addressed to the
    // voice just started.
    pressure->polyAftertouch(0, 60, 100);
    pressure->channelAftertouch(0, 20);
    pressure->setParameter(Vor::VorMidiModulator::kShapeParameter, 0.8f);
    pressure->processControlRate();
    voice->noteOff(0, 60, 0);
    EXPECT_EQ(scope.allocations(), 0u) << "poly pressure";
}

TEST(ModulatorsAllocation, SmootherVoicesAllocateNothing)
{
    RatedInstrument rig(48000.0f);
    auto perVoice = makeModulator<Vor::VorSmoother>(rig, VorPlugin::kPerVoiceLevel, "s");
    auto global = makeModulator<Vor::VorSmoother>(rig, VorPlugin::kGlobalLevel, "g");
    // The global voice is fetched before counting starts, so the lease taken for the lookup is not
    // measured.
    auto* globalVoice = firstVoice<Vor::VorSmoother::Voice>(*global);
    CountingAllocator::Scope scope;
    for (int round = 0; round < 4; ++round) {
        auto* voice = playNote<Vor::VorSmoother::Voice>(*perVoice, static_cast<std::uint8_t>(60 + round));
        // Round 0 sets both amount and time to 0, and later rounds raise them to 0.6 and 0.3. The
        // global amount falls from 0.9 to 0.3 meanwhile, so the two modules run with different
        // settings.
        perVoice->setParameter(Vor::VorSmoother::kAmount, 0.2f * static_cast<float>(round));
        perVoice->setParameter(Vor::VorSmoother::kTime, 0.1f * static_cast<float>(round));
        perVoice->processControlRate();
        global->setParameter(Vor::VorSmoother::kAmount, 0.9f - 0.2f * static_cast<float>(round));
        global->processControlRate();
        for (int t = 0; t < 50; ++t) {
            voice->update();
            globalVoice->update();
        }
        voice->noteOff(0, static_cast<std::uint8_t>(60 + round), 0);
    }
    EXPECT_EQ(scope.allocations(), 0u) << "smoother";
}

TEST(ModulatorsAllocation, SelectorOutputReadsAllocateNothing)
{
    RatedInstrument rig(48000.0f);
    auto perVoice = makeModulator<Vor::VorValueSelector>(rig, VorPlugin::kPerVoiceLevel, "s");
    CountingAllocator::Scope scope;
    // Collects the values read, so the final check can show that at least one output was above
    // zero and the loop did not just read silence.
    float sum = 0.0f;
    for (int round = 0; round < 4; ++round) {
        auto* voice = playNote<Vor::VorValueSelector::Voice>(*perVoice, static_cast<std::uint8_t>(60 + round));
        // The value steps through 0, 0.3, 0.6 and 0.9, and all four outputs are read at each step.
        perVoice->setParameter(Vor::VorValueSelector::kValue, 0.3f * static_cast<float>(round));
        perVoice->processControlRate();
        voice->update();
        for (int output = 0; output < 4; ++output)
            sum += voice->getOutputValue(output);
        voice->noteOff(0, static_cast<std::uint8_t>(60 + round), 0);
    }
    EXPECT_EQ(scope.allocations(), 0u) << "selector";
    EXPECT_GT(sum, 0.0f);
}

TEST(ModulatorsAllocation, MapperOutputReadsAllocateNothing)
{
    RatedInstrument rig(48000.0f);
    auto perVoice = makeModulator<Vor::VorDiscreteValueMapper>(rig, VorPlugin::kPerVoiceLevel, "m");
    CountingAllocator::Scope scope;
    // The default list starts at 0.25, so even the round with value 0 should add to the sum.
    float sum = 0.0f;
    for (int round = 0; round < 4; ++round) {
        auto* voice = playNote<Vor::VorDiscreteValueMapper::Voice>(*perVoice, static_cast<std::uint8_t>(60 + round));
        perVoice->setParameter(Vor::VorDiscreteValueMapper::kValue, 0.3f * static_cast<float>(round));
        perVoice->processControlRate();
        voice->update();
        sum += voice->getOutputValue(0);
        voice->noteOff(0, static_cast<std::uint8_t>(60 + round), 0);
    }
    EXPECT_EQ(scope.allocations(), 0u) << "mapper";
    EXPECT_GT(sum, 0.0f);
}

// ---- LFOs and the curve interpolator.

namespace {

// Starts, ticks, parameter and tempo changes, retriggers and note-offs of a per-voice module and
// its global twin; answers the allocations counted on this thread.
template <typename Module, typename Voice, typename Poke>
std::size_t allocationsOfStartsAndTicks(RatedInstrument& rig, Poke&& poke)
{
    auto perVoice = makeModulator<Module>(rig, VorPlugin::kPerVoiceLevel, "pv");
    auto global = makeModulator<Module>(rig, VorPlugin::kGlobalLevel, "gl");
    auto* globalVoice = firstVoice<Voice>(*global);
    CountingAllocator::Scope scope;
    for (int round = 0; round < 4; ++round) {
        const auto note = static_cast<std::uint8_t>(60 + round);
        auto* voice = playNote<Voice>(*perVoice, note);
        // Gives 0, 0.2, 0.4 and 0.6 over the four rounds. Pokes derive their settings from it.
        const float value = 0.2f * static_cast<float>(round);
        // The poke holds the steps special to one module type. It is passed as a template
        // parameter rather than a std::function, so wrapping the lambda adds no allocation to the
        // count.
        poke(*perVoice, *voice, value);
        poke(*global, *globalVoice, value);
        // Tempo sync is on in rounds 0 and 2 and off in rounds 1 and 3, so the per-voice module
        // switches both ways while its voice is active.
        perVoice->setParameter(VorPlugin::kTempoSyncParameter, round % 2 == 0 ? 1.0f : 0.0f);
        perVoice->processControlRate();
        global->processControlRate();
        // The tempo climbs from 90 to 120 in steps of 10, whereas the global voice is given 100
        // each time.
        voice->setTempo(90.0f + 10.0f * static_cast<float>(round));
        globalVoice->setTempo(100.0f);
        for (int t = 0; t < 50; ++t) {
            voice->update();
            globalVoice->update();
            (void)voice->getOutputValue(0);
            (void)globalVoice->getOutputValue(1);
        }
        // Moves the voice to another note and back, with the last argument both false and true, so
        // that the note-off below names the note it holds.
        voice->setNoteAndVelocity(70, 90, false);
        voice->setNoteAndVelocity(note, 90, true);
        voice->noteOff(0, note, 0);
    }
    return scope.allocations();
}

} // namespace

TEST(ModulatorsAllocation, LfoAndInterpolatorVoicesAllocateNothing)
{
    RatedInstrument rig(48000.0f);
    const unsigned char noteOn[3] = { 0x90, 60, 100 };
    const auto lfo = [&noteOn](VorPlugin& module, VorPlugin::VorVoice& voice, float value) {
        module.setParameter(Vor::VorLFOExt::kShape, value);
        module.setParameter(Vor::VorLFOExt::kShapeControl, 0.1f + value);
        module.setParameter(Vor::VorLFOExt::kSpeed, value);
        module.setParameter(Vor::VorLFOExt::kFadeIn, value);
        module.setParameter(Vor::VorLFOExt::kNoteOnRetrigger, 1.0f);
        // One-shot and retrigger stay off for 0 and 0.2 and turn on for 0.4 and 0.6, so two rounds
        // run in each mode.
        module.setParameter(Vor::VorLFOExt::kOneShot, value > 0.3f ? 1.0f : 0.0f);
        module.setParameter(Vor::VorLFOExt::kRetrigger, value > 0.3f ? 1.0f : 0.0f);
        module.setParameter(Vor::VorLFOExt::kLegatoRetrigger, 1.0f);
        module.processMidiEvent(noteOn);
        // The cast holds because this lambda is passed just to the VorLFOExt run, where the helper
        // hands over voices of that type.
        static_cast<Vor::VorLFOExt::Voice&>(voice).retrigger(true);
    };
    EXPECT_EQ((allocationsOfStartsAndTicks<Vor::VorLFOExt, Vor::VorLFOExt::Voice>(rig, lfo)), 0u) << "extended LFO";

    // Both attractor LFOs share these parameter indices, so one poke serves the two runs. The
    // multiplier falls from 1 to 0.4 as the speed rises from 0 to 0.6.
    const auto attractor = [](VorPlugin& module, VorPlugin::VorVoice&, float value) {
        module.setParameter(Vor::VorAttractorLfo::kSpeed, value);
        module.setParameter(Vor::VorAttractorLfo::kSpeedMultiplier, 1.0f - value);
        module.setParameter(Vor::VorAttractorLfo::kRange, value);
    };
    EXPECT_EQ((allocationsOfStartsAndTicks<Vor::VorLorenzLFO, Vor::VorLorenzLFO::Voice>(rig, attractor)), 0u)
        << "Lorenz LFO";
    EXPECT_EQ((allocationsOfStartsAndTicks<Vor::VorRosslerLFO, Vor::VorRosslerLFO::Voice>(rig, attractor)), 0u)
        << "Rossler LFO";

    const auto interpolator = [](VorPlugin& module, VorPlugin::VorVoice&, float value) {
        module.setParameter(Vor::VorCurveInterpolator::kInput, value);
        // Changes a level three places after the first, moving it against the input, so the curve
        // itself changes between rounds and not just the position on it.
        module.setParameter(Vor::VorCurveInterpolator::kFirstLevel + 3, 1.0f - value);
    };
    EXPECT_EQ((allocationsOfStartsAndTicks<Vor::VorCurveInterpolator, Vor::VorCurveInterpolator::Voice>(rig, interpolator)),
              0u)
        << "curve interpolator";
}
