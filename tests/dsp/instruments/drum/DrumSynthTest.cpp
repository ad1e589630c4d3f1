// The drum instrument through a real patch: its table and visible parameters, kit loading, the
// key-to-pitch mapping, the kick's pitch, the render cache and the voice rules.

#include "tests/dsp/instruments/drum/DrumRig.h"

#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace Felu::Test {
namespace {

using Ysk::Z5M::DrumParameters::table;
namespace Kind = Ysk::Z5M::ParameterKind;

// Plays the drum instrument inside a test patch and checks the rendered audio, the number and mode
// of its voices, and its answers to queries. A typical note test writes the noise files, adds the
// module, loads a kit made of text lines, clears the output, hits a key and renders. The kit has
// to come before the hit, since a module without one drops its notes. Successive hits share the
// module's one recording, so the cache tests depend on whether an earlier hit ran to its end and
// whether a parameter has moved since.
struct DrumRowCase {
    int index;
    const char* id;
    const char* name;
    int kind;
    float defaultValue;
};

// The expected names are the literal ones of the table, odd spellings included: "Kick Attach" for
// KAttack and "MKtHarmDecay" for MKtHarmDamp. Tidying a name in the table fails here.
TEST(DrumSynthTable, SpotRowsHoldTheirIdsNamesTypesAndDefaults)
{
    DrumPatch p;
    Drum* d = p.add();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getNumParameters(0), 16);
    EXPECT_EQ(d->getNumParameters(1), 282);
    const DrumRowCase cases[] = {
        {0, "Model", "Model", Kind::kString, 0.0f},
        {6, "GlideTime", "Glide Time", Kind::kExp, 0.3f},
        {16, "Instrument", "Instrument", Kind::kString, 0.0f},
        {26, "KAttack", "Kick Attach", Kind::kPercent, 0.6f},
        {47, "MKtFreq", "MKtFreq", Kind::kFloat, 0.1f},
        {55, "MKtHarmDamp", "MKtHarmDecay", Kind::kPercent, 0.7f},
        {231, "MSm3ClipLPReso", "MSm31ClipLPReso", Kind::kPercent, 1.0f},
        {281, "MK9PostSatUnbalanced", "MK9PostSatUnbalanced", Kind::kPercent, 0.0f},
    };
    for (const DrumRowCase& c : cases) {
        SCOPED_TRACE(c.index);
        const Ysk::Z5M::vqParameterInfo* info = d->getParameterInfo(c.index);
        // Stops the test before the null pointer is read by the checks below.
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->id, c.id);
        EXPECT_STREQ(info->name, c.name);
        EXPECT_EQ(info->type->getKind(), c.kind);
        EXPECT_FLOAT_EQ(info->defaultValue, c.defaultValue);
        EXPECT_EQ(info->index, static_cast<std::uint32_t>(c.index));
        // On a module that has had no kit and no set call, the stored value must equal the default
        // of its descriptor.
        EXPECT_FLOAT_EQ(d->getParameter(c.index), c.defaultValue);
    }
}

TEST(DrumSynthTable, TheVoiceFitsThePoolBlocksOfTheRig)
{
    // A field added to the voice state can push it past the block size the rig hands out; this
    // catches it without playing a note.
    EXPECT_LE(Drum::VoiceState::kBlockBytes, SynthPatchDriver::kVoiceBlockBytes);
}

TEST(DrumSynthTable, GlideTimeShowsOffBelowTheThresholdAndMillisecondsAbove)
{
    const Ysk::Z5M::vqParameterType* glide = table()[DrumRow::kGlideTime].type;
    char text[32];
    char unit[16];
    // Text and unit are both asked with the value, because the unit disappears together with the
    // number when the row reads Off.
    glide->formatValue(text, sizeof(text), 0.0009f);
    glide->getUnit(unit, sizeof(unit), 0.0009f);
    EXPECT_STREQ(text, "Off");
    EXPECT_STREQ(unit, "");
    glide->formatValue(text, sizeof(text), 0.5f);
    glide->getUnit(unit, sizeof(unit), 0.5f);
    EXPECT_STREQ(unit, "ms");
    EXPECT_NEAR(std::atof(text), std::sqrt(2000.0), 1.0); // 1..2000 exponential: the middle is √2000
    EXPECT_EQ(glide->getKind(), Kind::kExp);
}

TEST(DrumSynthParameters, VolumeAndVelocityTwoMapAsTheirLaws)
{
    DrumPatch p;
    Drum* d = p.add();
    // The default gain of 0.441 is 0.49 of the 0.9 reached at full volume, so even a volume of 1.0
    // stays below unity gain.
    EXPECT_NEAR(d->getOutputGain(), 0.441f, 1e-6f);
    p.set(DrumRow::kVolume, 1.0f);
    EXPECT_NEAR(d->getOutputGain(), 0.9f, 1e-6f);
    EXPECT_NEAR(d->getVelocity2Amount(), 0.0f, 1e-6f);
    p.set(DrumRow::kVelo2, 1.0f);
    EXPECT_NEAR(d->getVelocity2Amount(), 1.0f, 1e-6f);
}

// The tag falls from 117 to 58 when the K9 is switched off, so the K9 makes up 59 of the default
// and the remaining 58 belongs to a voice with the kick still on.
TEST(DrumSynthParameters, DefaultVoiceTagCountsKickAndK9)
{
    DrumPatch p;
    Drum* d = p.add();
    EXPECT_EQ(d->voiceTag, 117);
    p.set(DrumRow::kMK9On, 0.0f);
    EXPECT_EQ(d->voiceTag, 58);
}

// The membrane's cost by its harmonic width, harmonic level, FM depths and drive.
TEST(DrumSynthParameters, MembraneCostFollowsItsSixBranches)
{
    // One membrane setting and the tag expected with the kick and the K9 switched off.
    struct CostCase {
        float width, harmLevel, fm, dist;
        int tag;
    };
    // FM adds 17 at either width (50 to 67 wide, 33 to 50 narrow), drive adds 8 to the wide clean
    // case and partials add 9 to the bare sine. Two different branches give 50, so a failure
    // prints the four inputs as well.
    const CostCase cases[] = {
        {0.5f, 0.8f, 0.5f, 0.0f, 67}, // wide with FM
        {0.5f, 0.8f, 0.0f, 0.5f, 58}, // wide without FM, driven
        {0.5f, 0.8f, 0.0f, 0.0f, 50}, // wide without FM, clean
        {0.0f, 0.0f, 0.5f, 0.0f, 50}, // narrow, no partials, FM
        {0.0f, 0.8f, 0.0f, 0.0f, 42}, // narrow, partials, no FM
        {0.0f, 0.0f, 0.0f, 0.0f, 33}, // narrow, bare sine
    };
    for (const CostCase& c : cases) {
        DrumPatch p;
        p.add();
        // The kick and the K9 count towards the tag by default and would hide the membrane's own
        // cost.
        p.set(DrumRow::kKOn, 0.0f);
        p.set(DrumRow::kMK9On, 0.0f);
        p.set(DrumRow::kMKtHarmWidth, c.width);
        p.set(DrumRow::kMKtHarmLevel, c.harmLevel);
        p.set(DrumRow::kMKtFM, c.fm);
        p.set(DrumRow::kMKtDist, c.dist);
        p.set(DrumRow::kMKtOn, 1.0f);
        EXPECT_EQ(p.drum()->voiceTag, c.tag) << c.width << " " << c.harmLevel << " " << c.fm << " " << c.dist;
    }
}

// A plain instrument change puts the model back to 0 and swaps the type of row 0 for the new
// instrument's model list. With the restoring flag set first, the stored model value survives the
// change.
TEST(DrumSynthParameters, InstrumentChangeResetsModelUnlessRestoring)
{
    DrumPatch p;
    Drum* d = p.add();
    // Parameters hold normalised values, so fromStep turns the list position 3 into the value to
    // store.
    p.set(DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(0)->fromStep(3));
    EXPECT_EQ(d->getCurrentModel(), 3);
    // Cleared so that the descriptor event counted below can only come from the instrument change.
    p.driver.log.clear();
    p.set(DrumRow::kInstrument, Ysk::Z5M::DrumParameters::instrumentType()->fromStep(1));
    EXPECT_EQ(d->getCurrentInstrument(), 1);
    EXPECT_EQ(d->getCurrentModel(), 0);
    EXPECT_GE(p.driver.log.count(Ysk::Z5M::ObserverEvent::kDescriptorChanged), 1);
    EXPECT_EQ(d->getParameterInfo(0)->type, Ysk::Z5M::DrumParameters::modelType(1));

    d->setParameter(DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(1)->fromStep(2));
    // The id alone raises the flag, so no data goes with it. It has to come before the instrument
    // is set, or the model would be reset as in the first half.
    d->setData(Drum::kRestoringId, nullptr, 0);
    p.set(DrumRow::kInstrument, Ysk::Z5M::DrumParameters::instrumentType()->fromStep(2));
    // The stored Model value, read in the new instrument's list.
    EXPECT_EQ(d->getCurrentModel(), Ysk::Z5M::DrumParameters::modelType(2)->toStep(d->getParameter(DrumRow::kModel)));
    EXPECT_EQ(d->getCurrentInstrument(), 2);
}

// The model list and the membrane pitch range depend on settings of the instance, so a change in
// one module must leave the other's descriptors alone. The types are compared by address: each
// list or range is one shared object.
TEST(DrumSynthParameters, TwoInstancesKeepTheirOwnDescriptors)
{
    DrumPatch p;
    Drum* a = p.add();
    Drum* b = p.add();
    // The last argument picks the module in the patch: 1 is b, 0 is a.
    p.set(DrumRow::kInstrument, Ysk::Z5M::DrumParameters::instrumentType()->fromStep(7), 1);
    EXPECT_EQ(a->getParameterInfo(0)->type, Ysk::Z5M::DrumParameters::modelType(0));
    EXPECT_EQ(b->getParameterInfo(0)->type, Ysk::Z5M::DrumParameters::modelType(7));
    p.set(DrumRow::kMKtFreqX10, 1.0f, 0);
    EXPECT_EQ(a->getParameterInfo(DrumRow::kMKtFreq)->type, Ysk::Z5M::DrumParameters::membranePitchType(true));
    EXPECT_EQ(b->getParameterInfo(DrumRow::kMKtFreq)->type, Ysk::Z5M::DrumParameters::membranePitchType(false));
    // With the x10 switch on, the ends of the normalised range map to 300 and 10000.
    EXPECT_NEAR(a->getParameterInfo(DrumRow::kMKtFreq)->type->toPlain(0.0f), 300.0f, 1e-3f);
    EXPECT_NEAR(a->getParameterInfo(DrumRow::kMKtFreq)->type->toPlain(1.0f), 10000.0f, 1e-2f);
}

TEST(DrumSynthData, AnswersItsDataIds)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    std::int64_t size = -1;
    // The macro line numbers its macro from 0, so macro 2 is the third one and its name is found
    // at kMacroNameId + 2.
    p.useKit(drumKickKit(), "Macro\t2\tParam\t21\t0\t1\t0\tDef\t0.5\tPunch\nPitch\t5\n");
    auto* changed = static_cast<std::uint8_t*>(d->getData(Drum::kParametersChangedId, &size));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(*changed, 1);
    // Reading the changed flag clears it: the first read gives 1 and the next 0, until a parameter
    // moves again. A caller that reads it twice loses the change.
    EXPECT_EQ(*static_cast<std::uint8_t*>(d->getData(Drum::kParametersChangedId, &size)), 0);
    p.set(DrumRow::kMacro1 + 2, 0.3f);
    EXPECT_EQ(*static_cast<std::uint8_t*>(d->getData(Drum::kParametersChangedId, &size)), 1);
    EXPECT_EQ(*static_cast<std::uint8_t*>(d->getData(Drum::kParametersChangedId, &size)), 0);

    EXPECT_STREQ(static_cast<const char*>(d->getData(Drum::kMacroNameId + 2, &size)), "Punch");
    // The five letters of "Punch" and the terminating zero.
    EXPECT_EQ(size, 6);
    // The kit defines only the third macro, so the first one has an empty id, while the third
    // keeps its id "Macro3".
    EXPECT_STREQ(d->getParameterInfo(DrumRow::kMacro1)->id, "");
    EXPECT_EQ(d->getParameterInfo(DrumRow::kMacro1)->flags, 3u);
    EXPECT_STREQ(d->getParameterInfo(DrumRow::kMacro1 + 2)->id, "Macro3");

    // Pitch 5 with the default offset 1 is row 6 (Glide Time): its text is the row's own, with its unit.
    EXPECT_EQ(d->getPitchIndex(), DrumRow::kGlideTime);
    char glide[64] = {};
    Ysk::Z5M::DrumParameters::table()[DrumRow::kGlideTime].type->formatValueWithUnit(
        glide, sizeof glide, d->getParameter(DrumRow::kGlideTime));
    // Without this, two empty strings would pass the comparison below.
    ASSERT_NE(glide[0], '\0');
    const char* pitchText = static_cast<const char*>(d->getData(Drum::kPitchTextId, &size));
    ASSERT_NE(pitchText, nullptr);
    EXPECT_STREQ(pitchText, glide);
    EXPECT_EQ(size, static_cast<std::int64_t>(std::strlen(glide) + 1));

    auto* chunk = static_cast<std::uint32_t*>(d->getData(Drum::kChunkId, &size));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(*chunk, 1089u);
    EXPECT_EQ(d->getData(Drum::kChunkAltId, &size), chunk); // module-owned, the same block each time
    EXPECT_TRUE(d->setData(Drum::kChunkId, nullptr, 0));
    // An id the module does not know is refused.
    EXPECT_FALSE(d->setData(12345, nullptr, 0));
    // The folder and the restoring flag answer 0 even when taken; the force-reload flag answers 1.
    const std::string kits = p.folder.kits();
    EXPECT_FALSE(d->setData(Drum::kFolderId, kits.c_str(), static_cast<std::int64_t>(kits.size() + 1)));
    // The call above answers false, so its effect is checked here instead of its return value.
    EXPECT_TRUE(d->areNoiseSamplesLoaded());
    EXPECT_FALSE(d->setData(Drum::kRestoringId, nullptr, 0));
    EXPECT_TRUE(d->setData(Drum::kForceReloadId, nullptr, 0));
}

// prepare maps every stored value again, the kit and the instrument too: in the middle of a
// restore (the stored model is not applied yet) the stored model becomes current, and no kit
// load is scheduled.
TEST(DrumSynthData, PrepareAppliesModelAndInstrumentWithoutLoadingAKit)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    // The kit is really on disk, so that a load scheduled by mistake would have something to find
    // and the last check could fail.
    p.folder.writeKit("Kick", "Hybrid", drumKickKit(), {});
    Drum* d = p.add();
    d->setData(Drum::kRestoringId, nullptr, 0);
    p.set(DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(0)->fromStep(3));
    EXPECT_EQ(d->getCurrentModel(), 0) << "a restored model waits";
    p.driver.prepare();
    EXPECT_EQ(d->getCurrentInstrument(), 0);
    EXPECT_EQ(d->getCurrentModel(), 3);
    // Idle followed by a block gives a scheduled load its chance to take effect before the check.
    d->idle();
    p.driver.block(p.driver.blockSize);
    EXPECT_FALSE(d->isKitReady()) << "prepare scheduled a kit load";
}

TEST(DrumSynthData, PitchTextChangeIsAnnouncedOnceByIdle)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    // The offset line replaces the default of 1, so Pitch 5 becomes row 16 + 5 = 21, the kick's
    // frequency. Macro 0 points at the same row, which is how moving the macro changes the pitch
    // text.
    p.useKit(drumKickKit(), "ParamOffset\t16\nMacro\t0\tParam\t5\t0\t1\t0\tDef\t0.3\tTune\nPitch\t5\n");
    ASSERT_EQ(d->getPitchIndex(), DrumRow::kKFreq);
    // Uses up the announcement left over from the kit load, so that the log holds only what the
    // macro causes.
    d->idle();
    p.driver.log.clear();
    p.set(DrumRow::kMacro1, 0.8f);
    d->idle();
    // The second idle finds the text unchanged and must stay quiet.
    d->idle();
    int announced = 0;
    for (const SynthEvent& e : p.driver.log.events())
        announced += e.event == Drum::kPitchTextEvent && e.index == Drum::kPitchTextId ? 1 : 0;
    EXPECT_EQ(announced, 1);
    std::int64_t size = 0;
    EXPECT_STREQ(static_cast<const char*>(d->getData(Drum::kPitchTextId, &size)), d->getPitchText());
    // The row gives 45 Hz at 0.3 in the key test below and 70 Hz at 0.8 here; both fit 30 + 50 ×
    // value.
    EXPECT_NE(std::strstr(d->getPitchText(), "70Hz"), nullptr) << d->getPitchText();
}

// ---- Notes ----

TEST(DrumSynthNotes, NewModuleIgnoresNotesUntilAKitHasLoaded)
{
    // The first hit is dropped, not kept for later: no voice starts, and the kit load afterwards
    // needs a new hit to make sound.
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    p.hit();
    p.render(0.1);
    EXPECT_EQ(p.voices(), 0);
    EXPECT_LT(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 1e-6f);
    p.useKit(drumKickKit());
    EXPECT_TRUE(d->isKitReady());
    p.driver.out.clear();
    p.hit();
    p.render(0.1);
    EXPECT_GT(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.01f);
}

// The offset is the distance from key 36 in semitones, limited to two octaves either way. Key 70
// is 34 above and gives 24; key 5 is 31 below and gives -24.
TEST(DrumSynthNotes, KeysMapToPitchOffsets)
{
    EXPECT_EQ(Drum::pitchOffset(36), 0);
    EXPECT_EQ(Drum::pitchOffset(48), 12);
    EXPECT_EQ(Drum::pitchOffset(70), 24);
    EXPECT_EQ(Drum::pitchOffset(5), -24);
}

// The Kick's body after the sweep sits at its base frequency, an octave up at key 48, and at the
// base whatever the key with Chromatic off.
TEST(DrumSynthNotes, KickBodyFollowsTheKey)
{
    struct PitchCase {
        int key;
        bool chromatic;
        double hz;
    };
    const PitchCase cases[] = {{36, true, 45.0}, {48, true, 90.0}, {48, false, 45.0}};
    for (const PitchCase& c : cases) {
        DrumPatch p;
        p.folder.writeAllNoises();
        p.add();
        p.set(DrumRow::kChromatic, c.chromatic ? 1.0f : 0.0f);
        // The frequency value 0.3 is the 45 Hz base. The longest decay keeps the body sounding
        // through the stretch that is measured.
        p.useKit(drumKickKit({{DrumRow::kKFreq, 0.3f}, {DrumRow::kKStartFreq, 0.0f}, {DrumRow::kKDecay, 1.0f}}));
        p.driver.out.clear();
        p.hit(c.key);
        p.render(1.2);
        // Skips 9600 samples, 0.2 s, to leave the sweep behind. The 32768 samples after that end
        // at about 0.88 s, inside the 1.2 s rendered.
        const double hz = synthPitch(p.driver.out.left, 48000.0, 9600, 32768);
        // Two percent is 0.9 Hz at 45 Hz, well under a semitone, so a wrong key offset cannot
        // pass.
        EXPECT_NEAR(hz, c.hz, 0.02 * c.hz) << "key " << c.key;
    }
}

TEST(DrumSynthNotes, RawStatusAndPatchCodesPlayAlike)
{
    std::vector<float> renders[2];
    for (int form = 0; form < 2; ++form) {
        // A new patch for each form: on a shared one the second hit could play the first one's
        // recording and prove nothing about the message.
        DrumPatch p;
        p.folder.writeAllNoises();
        Drum* d = p.add();
        p.useKit(drumKickKit());
        p.driver.out.clear();
        if (form == 0) {
            p.hit(40, 100);
        } else {
            SynthMidi::sendRaw(*d, 0x90, 40, 100);
        }
        p.render(0.2);
        renders[form] = p.driver.out.left;
    }
    ASSERT_EQ(renders[0].size(), renders[1].size());
    // Comparing one sample in 97 still spreads about a hundred checks over the 0.2 s.
    for (std::size_t i = 0; i < renders[0].size(); i += 97)
        ASSERT_NEAR(renders[0][i], renders[1][i], 1e-6f) << i;
}

// ---- Cache ----

TEST(DrumSynthCache, SecondIdenticalHitPlaysTheRecording)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    p.useKit(drumKickKit({{DrumRow::kKDecay, 0.2f}}));
    p.driver.out.clear();
    p.hit();
    // One block is enough to start the voice and leaves it sounding, so its mode can be read.
    p.driver.block(512);
    ASSERT_NE(p.firstVoice(), nullptr);
    EXPECT_EQ(p.firstVoice()->mode, Drum::kLiveRecord);
    // The recording counts as valid only after the hit has run to its end, which the short decay
    // allows within this time.
    p.render(1.5);
    ASSERT_EQ(p.voices(), 0);
    EXPECT_TRUE(d->isCacheValid());
    const std::vector<float> first = p.driver.out.left;

    p.driver.out.clear();
    p.hit();
    p.driver.block(512);
    ASSERT_NE(p.firstVoice(), nullptr);
    EXPECT_EQ(p.firstVoice()->mode, Drum::kPlayback);
    p.render(1.5 - 512.0 / 48000.0);
    const std::vector<float> second = p.driver.out.left;
    // One step of the cache's scale, brought to output level by the gain and doubled as a margin
    // for rounding.
    const float step = 1.0f / Drum::kCacheScale * d->getOutputGain() * 2.0f;
    // Guards against two silent renders comparing as equal.
    EXPECT_GT(synthPeak(second, 0, second.size()), 0.05f);
    for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i)
        ASSERT_NEAR(first[i], second[i], step) << i;

    // A parameter moved between hits makes the next hit live again.
    p.render(0.1);
    p.set(DrumRow::kKPunch, 0.5f);
    p.hit();
    p.driver.block(512);
    ASSERT_NE(p.firstVoice(), nullptr);
    EXPECT_EQ(p.firstVoice()->mode, Drum::kLiveRecord);
}

// A randomised grain stream never sounds the same twice: with either grain in that mode a hit
// plays live without recording; counted grains are recorded.
TEST(DrumSynthCache, RandomGrainStreamsAreNotRecorded)
{
    // Added to the first grain's row numbers, so one set of rows reaches either grain.
    struct GrainModeCase {
        int grainOffset; // 0 or the second grain's
        int mode;
        std::int32_t voiceMode;
    };
    // Mode 1 is the randomised stream and mode 0 the counted one.
    const GrainModeCase cases[] = {
        {0, 1, Drum::kLive},
        {DrumRow::kGrain2Offset, 1, Drum::kLive},
        {0, 0, Drum::kLiveRecord},
        {DrumRow::kGrain2Offset, 0, Drum::kLiveRecord},
    };
    for (const GrainModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "grain offset " << c.grainOffset << " mode " << c.mode);
        DrumPatch p;
        p.folder.writeAllNoises();
        p.add();
        // The step is converted with the first grain's type for both grains.
        p.useKit(drumKickKit({{DrumRow::kMGnOn + c.grainOffset, 1.0f},
                              {DrumRow::kMGnGrainMode + c.grainOffset,
                               table()[DrumRow::kMGnGrainMode].type->fromStep(c.mode)}}));
        p.hit();
        p.driver.block(512);
        ASSERT_NE(p.firstVoice(), nullptr);
        EXPECT_EQ(p.firstVoice()->mode, c.voiceMode);
    }
}

// The second hit arrives 0.05 s into the first, while that one is still recording. The rest of the
// recording is completed without being needed for sound, and the third hit can then play it.
TEST(DrumSynthCache, InterruptedRecordingIsFinishedInTheBackground)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    p.useKit(drumKickKit({{DrumRow::kKDecay, 0.2f}}));
    p.hit();
    p.render(0.05);
    p.hit();
    p.driver.block(512);
    EXPECT_TRUE(d->isBackgroundRunning());
    // The choked first voice is still fading beside the new one.
    EXPECT_EQ(p.voices(), 2);
    p.render(3.0);
    EXPECT_FALSE(d->isBackgroundRunning());
    EXPECT_EQ(p.voices(), 0);
    EXPECT_TRUE(d->isCacheValid());
    p.hit();
    p.driver.block(512);
    ASSERT_NE(p.firstVoice(), nullptr);
    EXPECT_EQ(p.firstVoice()->mode, Drum::kPlayback);
}

// A new recording would rewrite the cache under the playback voice it chokes: while that voice
// still sounds the new hit plays live only, and the playback voice never reads past its length.
TEST(DrumSynthCache, NoRecordingUnderASoundingPlaybackVoice)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    p.useKit(drumKickKit({{DrumRow::kKDecay, 0.2f}}));
    p.hit();
    p.render(1.5);
    ASSERT_TRUE(d->isCacheValid());
    const std::int32_t length = d->getRecordedLength();
    p.hit();
    p.driver.block(512);
    ASSERT_NE(p.firstVoice(), nullptr);
    ASSERT_EQ(p.firstVoice()->mode, Drum::kPlayback);
    // The voice carries its own end, taken from the recorded length when it starts.
    EXPECT_EQ(p.firstVoice()->playbackEnd, length);
    // Moving a parameter makes the recording stale, so the next hit cannot be another playback.
    p.set(DrumRow::kKPunch, 0.4f);
    p.hit();
    p.driver.block(512);
    ASSERT_EQ(p.voices(), 2);
    // firstVoice gives the newer voice here; the older one is the playback voice read above.
    EXPECT_EQ(p.firstVoice()->mode, Drum::kLive);
    // An unchanged length shows that no new recording has begun over the old one.
    EXPECT_EQ(d->getRecordedLength(), length);
    p.render(1.5);
    for (const float v : p.driver.out.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(DrumSynthCache, HitHeldPastTenSecondsStopsAtTheCapacity)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    // Hold and decay at their longest: the kick outlasts the cache.
    p.useKit(drumKickKit({{DrumRow::kKHold, 1.0f}, {DrumRow::kKDecay, 1.0f}, {DrumRow::kKLevel, 1.0f}}));
    p.hit();
    // Half a second beyond the ten seconds, so the voice must have been stopped by the full cache.
    p.render(10.5);
    EXPECT_EQ(p.voices(), 0);
    EXPECT_LE(d->getRecordedLength(), d->getCacheCapacity());
    EXPECT_FALSE(d->isCacheValid()); // a cut recording is not a whole hit
    p.hit();
    p.driver.block(512);
    ASSERT_NE(p.firstVoice(), nullptr);
    EXPECT_NE(p.firstVoice()->mode, Drum::kPlayback);
}

// ---- Voices ----

TEST(DrumSynthVoices, OneShotIgnoresNoteOffsAndReleaseFadesWithoutIt)
{
    for (const bool oneShot : {true, false}) {
        DrumPatch p;
        p.folder.writeAllNoises();
        p.add();
        p.set(DrumRow::kOneshot, oneShot ? 1.0f : 0.0f);
        // With hold and decay at their longest the kick cannot end by itself within the render, so
        // a missing voice can only be the work of the note-off.
        p.useKit(drumKickKit({{DrumRow::kKHold, 1.0f}, {DrumRow::kKDecay, 1.0f}}));
        p.hit();
        p.render(0.05);
        p.release();
        p.render(0.2);
        EXPECT_EQ(p.voices(), oneShot ? 1 : 0) << oneShot;
    }
}

// Controllers 120 and 123 are MIDI's All Sound Off and All Notes Off. Either one ends the long
// kick early, and a recording cut short must not become a valid cache.
TEST(DrumSynthVoices, ControllersFadeKillAndInvalidateARecording)
{
    for (const int cc : {120, 123}) {
        DrumPatch p;
        p.folder.writeAllNoises();
        Drum* d = p.add();
        p.useKit(drumKickKit({{DrumRow::kKHold, 1.0f}, {DrumRow::kKDecay, 1.0f}}));
        p.hit();
        p.render(0.05);
        p.driver.midi(0xB0, static_cast<std::uint8_t>(cc), 0);
        p.render(0.05);
        EXPECT_EQ(p.voices(), 0) << cc;
        EXPECT_FALSE(d->isCacheValid()) << cc;
    }
}

TEST(DrumSynthVoices, NoVoiceStartsWithoutAGrant)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    p.add();
    p.useKit(drumKickKit());
    // Refused only after the kit is ready, so the missing voice is due to the grant and not to the
    // kit.
    p.driver.log.setGranting(false);
    p.hit();
    p.render(0.05);
    EXPECT_EQ(p.voices(), 0);
}

// Three long held notes compete for two voices. The limit holds right after the second hit and
// after the fade, and the newest key must be among those sounding.
TEST(DrumSynthVoices, ThirdVoiceFadesTheQuietest)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    p.set(DrumRow::kOneshot, 0.0f);
    p.useKit(drumKickKit({{DrumRow::kKHold, 1.0f}, {DrumRow::kKDecay, 1.0f}}));
    p.hit(36);
    p.render(0.02);
    p.hit(38, 127, 100);
    p.driver.block(512);
    EXPECT_LE(d->getVoiceCount(), 2);
    p.hit(40, 127, 100);
    p.render(0.2);
    EXPECT_LE(p.voices(), 2);
    EXPECT_NE(d->voiceOfKey(40), nullptr);
}

// Kit text with the K9 as the sounding part and the kick off. Its hold and decay last beyond the
// 0.35 s of the glide test but end within the 3 s of the test after it.
std::string drumK9Kit()
{
    return drumKitLine(DrumRow::kKOn, 0.0f) + drumKitLine(DrumRow::kMK9On, 1.0f) + drumKitLine(DrumRow::kMK9Hold, 0.6f) +
           drumKitLine(DrumRow::kMK9Decay, 0.6f);
}

TEST(DrumSynthVoices, K9GlidesAHeldNoteToTheNewKey)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    Drum* d = p.add();
    p.useKit(drumK9Kit());
    p.hit(36);
    p.render(0.05);
    ASSERT_EQ(p.voices(), 1);
    p.hit(48);
    // Leaves the glide time to arrive at the new key.
    p.render(0.3);
    EXPECT_EQ(p.voices(), 1); // no second voice: the first glides
    Drum::Voice* v = p.firstVoice();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->glideKey, 48);
    // Key 48 is twelve semitones above key 36, hence twice the base frequency.
    EXPECT_NEAR(v->k9.glideCurrent, 2.0f * d->getK9Block().baseFrequency, 0.5f);
}

// A held K9 note that has ended no longer keeps the next hit from sounding.
TEST(DrumSynthVoices, AnEndedHeldNoteDoesNotSwallowTheNextHit)
{
    DrumPatch p;
    p.folder.writeAllNoises();
    p.add();
    p.useKit(drumK9Kit());
    // The note is never released, so the module still has it as held when the next hit on the same
    // key arrives.
    p.hit(36);
    p.render(3.0);
    ASSERT_EQ(p.voices(), 0);
    p.driver.out.clear();
    p.hit(36);
    p.render(0.1);
    EXPECT_EQ(p.voices(), 1);
    EXPECT_GT(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.01f);
}

} // namespace
} // namespace Felu::Test
