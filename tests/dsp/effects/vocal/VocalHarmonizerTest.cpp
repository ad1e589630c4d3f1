/*
 * Checks a vocal harmonizer of several voices at two levels. Some tests set parameters and read
 * back the resulting shift, gain, delay, chord name or value type; others render sines, impulses
 * and silence through a modulation rig and measure what is heard. Parameters are set through the
 * module's own value types, and since the mode and sync settings swap those types, they have to be
 * set before the note or delay that depends on them. Tests that render or follow the tempo prepare
 * the module first, with the tempo already in the stream info.
 */
#include "dsp/effects/vocal/VocalHarmonizer.h"

#include "dsp/effects/vocal/VocalScales.h"
#include "dsp/host/Z5MidiEvent.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/dsp/effects/vocal/VocalVoiceRig.h"
#include "tests/support/DspTestModules.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using VH = VocalHarmonizer;

// Periods until the glide has settled (at most two semitones a period).
float settledShift(VH& module, int voice, float sungHz)
{
    // Forty periods at two semitones each cover 80 semitones, far more than any case needs: from
    // 196 Hz to 440 Hz is 14 semitones, reached in about seven periods at that limit.
    for (int period = 0; period < 40; ++period)
        module.targetFrequency(voice, true, sungHz, 5.0f);
    return module.getCurrentShift(voice);
}

std::string chordText(VH& module)
{
    // The module reports the size of its text buffer, not the length of the name, so the string is
    // built up to the terminating zero. A null result becomes an empty string, which fails the
    // comparison in the caller.
    std::int64_t size = 0;
    const auto* text = static_cast<const char*>(module.getData(VH::kChordId, &size));
    EXPECT_EQ(size, VH::kChordTextBytes);
    return text != nullptr ? std::string(text) : std::string();
}

// Only voice `voice` on, centred, no lead; the other settings as given.
void soloVoice(VH& module, int voice)
{
    // Relies on the parameters of one kind lying next to each other, one per voice, so that kOn1 +
    // v reaches voice v.
    for (int v = 0; v < VH::kVoices; ++v)
        module.setParameter(VH::kOn1 + v, v == voice ? 1.0f : 0.0f);
    // A centred pan passes the voice at full gain on both sides, so tests may measure the left
    // channel alone.
    module.setParameter(VH::kPan1 + voice, 0.5f);
    module.setParameter(VH::kLeadVol, 0.0f);
    module.setParameter(VH::kHarmVol, 1.0f);
    module.setParameter(VH::kTimeHumanize, 0.0f);
    module.setParameter(VH::kTuneHumanize, 0.0f);
}

} // namespace

TEST(VocalHarmonizer, ScaleIntervalsFollowTheKeyAndChromaAndFixedIgnoreIt)
{
    struct IntervalCase {
        const char* what;
        int voice;
        int mode;
        int noteStep; // -1: the default
        float sungSemitonesAboveA;
        float shift;
    };
    // No case sets a key, so the first three also pin the default to E minor. A third above E is
    // G, 3 semitones up, and a third above G is B, 4 up; a fourth below E is B, 5 down. In Chroma
    // mode the list step is not the interval itself: step 12 is +12 but step 31 is -7.
    const IntervalCase cases[] = {
        { "E minor: E gets a minor third up", 0, VH::kScaleMode, -1, -5.0f, 3.0f },
        { "E minor: E gets a fourth down", 2, VH::kScaleMode, -1, -5.0f, -5.0f },
        { "E minor: G gets a major third up", 0, VH::kScaleMode, -1, -2.0f, 4.0f },
        { "Chroma +12 an octave up", 1, VH::kChromaMode, 12, 1.4f, 12.0f },
        { "Chroma -7", 3, VH::kChromaMode, 31, -5.0f, -7.0f },
    };
    for (const IntervalCase& c : cases) {
        VH module(nullptr, nullptr);
        module.setParameter(VH::kSmooth, 0.0f);
        // The mode comes first because it decides which value type the note parameter has; the
        // step below is then converted by the type now in force.
        module.setParameter(VH::kMode1 + c.voice, VH::typeModes()->fromStep(c.mode));
        if (c.noteStep >= 0)
            module.setParameter(VH::kNote1 + c.voice, module.getParameterInfo(VH::kNote1 + c.voice)->type->fromStep(c.noteStep));
        // Counts from A at 440 Hz: -5 semitones is E at 329.6 Hz and -2 is G at 392 Hz. The 1.4 of
        // the Chroma case lies between two notes, where the shift must still be exactly 12.
        EXPECT_NEAR(settledShift(module, c.voice, 440.0f * std::exp2(c.sungSemitonesAboveA / 12.0f)), c.shift, 1e-3f)
            << c.what;
    }
    // Fixed "A4" sings 440 Hz whatever is sung.
    for (const float sung : { 196.0f, 330.0f, 512.3f }) {
        VH module(nullptr, nullptr);
        module.setParameter(VH::kSmooth, 0.0f);
        module.setParameter(VH::kMode1, VH::typeModes()->fromStep(VH::kFixedMode));
        module.setParameter(VH::kNote1, VH::typeFixedNotes()->fromStep(23));
        // Read before anything is sung, so in Fixed mode this number identifies the target note
        // and is not a distance from the singer.
        EXPECT_EQ(module.getInterval(0), 36);
        settledShift(module, 0, sung);
        // After the glide has settled, one more period returns the frequency that is played, which
        // must be 440 Hz from below (196 and 330) as well as from above (512.3).
        const float played = module.targetFrequency(0, true, sung, 5.0f);
        EXPECT_NEAR(semitonesBetween(played, 440.0), 0.0, 0.1) << sung;
    }
}

TEST(VocalHarmonizer, ASungNoteIsHeardWithItsHarmony)
{
    struct HeardCase {
        const char* what;
        int voice;
        int mode;
        int noteStep;
        double sungHz; // periods of a whole number of decimated samples: the detection is exact
        double harmonyHz;
    };
    // 44100 / 136 is 324.3 Hz, an E about 0.28 semitones flat. The scale harmony keeps that offset
    // and sounds at 385.6 Hz, three semitones above what was sung, while Fixed mode corrects it
    // and lands on 440 Hz.
    const HeardCase cases[] = {
        { "E gets G", 0, VH::kScaleMode, -1, 44100.0 / 136.0, 44100.0 / 136.0 * std::exp2(3.0 / 12.0) },
        { "Fixed A4", 0, VH::kFixedMode, 23, 44100.0 / 136.0, 440.0 },
        { "Chroma +12", 1, VH::kChromaMode, 12, 44100.0 / 200.0, 441.0 },
    };
    for (const HeardCase& c : cases) {
        ModulationRig rig;
        VH module(nullptr, &rig.info);
        soloVoice(module, c.voice);
        module.setParameter(VH::kMode1 + c.voice, VH::typeModes()->fromStep(c.mode));
        if (c.noteStep >= 0)
            module.setParameter(VH::kNote1 + c.voice, module.getParameterInfo(VH::kNote1 + c.voice)->type->fromStep(c.noteStep));
        module.prepare(&rig.info);
        const ModulationSignal out = rig.render(module, rig.sine(c.sungHz, 0.5f, 1.5));
        // Skips the first 0.7 s, where detection and glide settle. The 0.8 s left is 35280 samples
        // at 44.1 kHz, enough for the 32768-point transform.
        const std::vector<float> tail(out.left.begin() + static_cast<std::ptrdiff_t>(rig.frames(0.7)), out.left.end());
        EXPECT_NEAR(semitonesBetween(peakFrequency(tail, rig.rate(), 32768), c.harmonyHz), 0.0, 0.1) << c.what;
    }
}

TEST(VocalHarmonizer, SyncedDelaysFollowTheTempoAndLongOnesAreHalved)
{
    struct DelayCase {
        double bpm;
        int step;
        float seconds;
    };
    // Step 13 is one beat and step 20 four beats. At 80 BPM four beats are 3 s, which still fits;
    // at 60 BPM they would be 4 s, so the delay is halved to 2 s. Step 0 means no delay.
    const DelayCase cases[] = { { 120.0, 13, 0.5f }, { 120.0, 20, 2.0f }, { 60.0, 20, 2.0f }, { 80.0, 20, 3.0f },
                                { 120.0, 0, 0.0f } };
    for (const DelayCase& c : cases) {
        ModulationRig rig;
        Conformance::SongPosition::start(rig.info, c.bpm);
        VH module(nullptr, &rig.info);
        module.setParameter(VH::kDelay1, VH::typeTempoDelays()->fromStep(c.step));
        module.prepare(&rig.info);
        EXPECT_NEAR(module.getDelaySamples(0), c.seconds * 44100.0f, 0.5f) << c.bpm << " " << c.step;
    }
    // A tempo change moves the synced delays; an unusable one keeps them.
    ModulationRig rig;
    Conformance::SongPosition::start(rig.info, 120.0);
    VH module(nullptr, &rig.info);
    module.setParameter(VH::kDelay1, VH::typeTempoDelays()->fromStep(13));
    module.prepare(&rig.info);
    rig.info.setTempo(100.0);
    // The module has to be told of the new tempo; one beat at 100 BPM is then 0.6 s.
    module.tempoChanged(TransportChange::kTempo, 0.0);
    EXPECT_NEAR(module.getDelaySamples(0), 0.6f * 44100.0f, 0.5f);
    // The stream info accepts this tempo, so it is the module that must refuse it: a beat would
    // last 6e301 s, beyond the range of a float.
    ASSERT_TRUE(rig.info.setTempo(1e-300));
    module.tempoChanged(TransportChange::kTempo, 0.0);
    EXPECT_NEAR(module.getDelaySamples(0), 0.6f * 44100.0f, 0.5f);
    // Free delays in milliseconds.
    module.setParameter(VH::kSync, 0.0f);
    // With sync off the same parameter takes milliseconds, and 250 ms gives 11025 samples without
    // another prepare.
    module.setParameter(VH::kDelay1, VH::typeDelay()->fromPlain(250.0f));
    EXPECT_NEAR(module.getDelaySamples(0), 0.25f * 44100.0f, 0.5f);
}

TEST(VocalHarmonizer, AFullLengthDelayPlaysThreeSecondsLessOneSampleLaterThanNone)
{
    // Returns the sample where an impulse comes out loudest. Subtracting the arrival without delay
    // cancels the impulse position and any fixed latency of the module, leaving the delay alone.
    const auto arrival = [](int step) {
        ModulationRig rig(44100.0f, 512);
        Conformance::SongPosition::start(rig.info, 80.0);
        VH module(nullptr, &rig.info);
        soloVoice(module, 0);
        module.setParameter(VH::kDelay1, VH::typeTempoDelays()->fromStep(step));
        module.prepare(&rig.info);
        // 3.5 s leaves room for the impulse at sample 1000 to come out after the full three
        // seconds.
        ModulationSignal input = rig.constant(0.0f, 3.5);
        input.left[1000] = input.right[1000] = 1.0f;
        const ModulationSignal out = rig.render(module, input);
        std::size_t peak = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out.left[i]) > std::fabs(out.left[peak]))
                peak = i;
        return static_cast<long>(peak);
    };
    // "4/4" at 80 BPM asks for 3 s, the whole line: the delay holds it to the line less one sample.
    EXPECT_EQ(arrival(20) - arrival(0), 3 * 44100 - 1);
}

TEST(VocalHarmonizer, PanSpreadsEachVoiceAndOffSilencesIt)
{
    struct PanCase {
        float pan;
        float on;
        float left;
        float right;
    };
    // The centre gives full gain on both sides, and panning lowers only the far one, in a straight
    // line: at 0.25 the right gain is 2 × 0.25 = 0.5. A voice switched off gets zero on both sides
    // whatever its pan.
    const PanCase cases[] = { { 0.5f, 1.0f, 1.0f, 1.0f }, { 0.0f, 1.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f, 1.0f },
                              { 0.25f, 1.0f, 1.0f, 0.5f }, { 0.5f, 0.0f, 0.0f, 0.0f } };
    for (const PanCase& c : cases) {
        VH module(nullptr, nullptr);
        module.setParameter(VH::kPan1 + 2, c.pan);
        module.setParameter(VH::kOn1 + 2, c.on);
        EXPECT_FLOAT_EQ(module.getGainLeft(2), c.left) << c.pan;
        EXPECT_FLOAT_EQ(module.getGainRight(2), c.right) << c.pan;
    }
}

TEST(VocalHarmonizer, TheChordTrackerNamesTheTriadPlayedInEitherMessageForm)
{
    for (const bool libraryCodes : { true, false }) {
        ModulationRig rig;
        VH module(nullptr, &rig.info);
        module.prepare(&rig.info);
        // The raw forms are the MIDI status bytes for channel 1; both forms must lead to the same
        // chords.
        const std::uint8_t on = libraryCodes ? MidiEventCode::kNoteOn : 0x90;
        const std::uint8_t off = libraryCodes ? MidiEventCode::kNoteOff : 0x80;
        const std::uint8_t controller = libraryCodes ? MidiEventCode::kController : 0xB0;
        const auto play = [&](std::initializer_list<int> notes) {
            for (const int note : notes) {
                const std::uint8_t message[3] = { on, static_cast<std::uint8_t>(note), 100 };
                EXPECT_TRUE(module.handleMidi(message));
            }
        };
        // E, G and B. Note-ons are reported as handled, while the note-off and controller messages
        // below return false even though they change the held notes.
        play({ 64, 67, 71 });
        EXPECT_EQ(chordText(module), "E-min") << libraryCodes;
        // A lifted note keeps the chord; the intervals never follow the MIDI.
        const std::uint8_t lift[3] = { off, 67, 0 };
        EXPECT_FALSE(module.handleMidi(lift));
        EXPECT_EQ(chordText(module), "E-min") << libraryCodes;
        EXPECT_EQ(module.getInterval(0), 3);
        // All notes off (123) and all sound off (120) clear the held notes; the name stays until
        // the next chord.
        for (const std::uint8_t number : { 123, 120 }) {
            const std::uint8_t clear[3] = { controller, number, 0 };
            EXPECT_FALSE(module.handleMidi(clear));
            EXPECT_EQ(chordText(module), "E-min") << libraryCodes;
            // D, F sharp and A. Had the clear left the earlier E and B held, the tracker would see
            // five notes here, so a plain D-Maj proves they are gone.
            play({ 62, 66, 69 });
            EXPECT_EQ(chordText(module), "D-Maj") << libraryCodes;
            const std::uint8_t again[3] = { controller, number, 0 };
            module.handleMidi(again);
            // Puts E minor back so that the next controller number starts from the same name.
            play({ 64, 67, 71 });
        }
    }
}

TEST(VocalHarmonizer, ModeAndSyncSwitchTheirValueTypesForThisInstanceOnly)
{
    std::vector<DspObserverEvent> events;
    int idleCalls = 0;
    bool destroyed = false;
    VH module(nullptr, nullptr);
    // Set before the first change so that the notices of both switches are recorded. The records
    // are declared ahead of the module and therefore outlive it.
    module.setObserver(new RecordingDspObserver(events, idleCalls, destroyed));
    EXPECT_EQ(module.getParameterInfo(VH::kNote1)->type, VH::typeScaleNotes());
    EXPECT_EQ(module.getParameterInfo(VH::kDelay1)->type, VH::typeTempoDelays());
    module.setParameter(VH::kMode1 + 1, VH::typeModes()->fromStep(VH::kFixedMode));
    EXPECT_EQ(module.getParameterInfo(VH::kNote1 + 1)->type, VH::typeFixedNotes());
    module.setParameter(VH::kSync, 0.0f);
    for (int v = 0; v < VH::kVoices; ++v)
        EXPECT_EQ(module.getParameterInfo(VH::kDelay1 + v)->type, VH::typeDelay()) << v;
    const auto told = [&](int index) {
        for (const DspObserverEvent& e : events)
            if (e.event == ObserverEvent::kDescriptorChanged && e.index == index)
                return true;
        return false;
    };
    EXPECT_TRUE(told(VH::kNote1 + 1));
    EXPECT_TRUE(told(VH::kDelay1 + 3));
    // Exactly eight parameters may change their description at run time: the notes and the delays
    // of the four voices.
    for (int index = 0; index < VH::kNumParameters; ++index)
        EXPECT_EQ(module.isParameterInfoDynamic(index),
                  (index >= VH::kNote1 && index < VH::kNote1 + 4) || (index >= VH::kDelay1 && index < VH::kDelay1 + 4))
            << index;
    // Created after the first module has switched its types, so a switch made in shared
    // descriptors would show up here.
    VH other(nullptr, nullptr);
    EXPECT_EQ(other.getParameterInfo(VH::kNote1 + 1)->type, VH::typeScaleNotes());
    EXPECT_EQ(other.getParameterInfo(VH::kDelay1)->type, VH::typeTempoDelays());
}

TEST(VocalHarmonizer, ADelayedHarmonyIsHeardOutAfterTheInputFallsSilent)
{
    ModulationRig rig(44100.0f, 512);
    Conformance::SongPosition::start(rig.info, 120.0);
    VH module(nullptr, &rig.info);
    soloVoice(module, 0);
    module.setParameter(VH::kDelay1, VH::typeTempoDelays()->fromStep(20)); // 2 s
    module.prepare(&rig.info);
    // The reported tail must cover the 2 s delay with at least 0.4 s to spare, or a host that
    // trusts it could stop too soon.
    EXPECT_GE(module.getTailLength(), static_cast<std::int64_t>(2.4 * 44100.0));
    ModulationSignal burst = rig.sine(300.0, 0.5f, 0.2);
    rig.render(module, burst);
    // Silent blocks, flagged so: the harmony of the burst still comes out two seconds later.
    const ModulationSignal quiet = rig.render(module, rig.constant(0.0f, 2.5), ProcessFlags::kInputSilent);
    // The burst lasts 0.2 s and returns 2.0 to 2.2 s after its start, which is 1.8 to 2.0 s into
    // the quiet render. The window sits inside that span, with 0.05 s spare at either end for
    // latency and fades.
    EXPECT_GT(rmsLinear(quiet.left, rig.frames(1.85), rig.frames(1.95)), 0.05);
}

TEST(VocalHarmonizer, TheRootModeSplitIsStoredAndChangesNoSound)
{
    ModulationRig rig;
    VH plain(nullptr, &rig.info), split(nullptr, &rig.info);
    split.setParameter(VH::kRootOctSplit, VocalScales::typeKey()->fromStep(2));
    EXPECT_EQ(split.getRootSplit(), 2);
    plain.prepare(&rig.info);
    split.prepare(&rig.info);
    const ModulationSignal input = rig.sine(220.0, 0.5f, 0.5);
    // Compares the samples for exact equality, so even a rounding difference caused by the split
    // would fail.
    EXPECT_EQ(rig.render(plain, input).left, rig.render(split, input).left);
}
