/*
 * Checks the FM6 engine mostly on its own in a SynthUnit, and in two cases as a part in a patch.
 * Settings made through setParameter or setData show at once in the engine's setting getters,
 * while the audio side works on its own copy and takes changes over at its next block. Cases that
 * look at played values therefore render a block between setting and checking. The event log shows
 * what the engine told its observer, and the meters show what the modulation matrix did at its
 * last control tick.
 */
#include "dsp/instruments/fm6/FM6.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {

constexpr float kFm6EngineRate = 48000.0f;
// Eight control ticks of 64 samples.
constexpr int kFm6EngineBlock = 512;

SynthStream::Settings fm6EngineSettings() { return SynthStream::Settings{kFm6EngineRate, kFm6EngineBlock}; }

// The plain cast holds because the units in these cases are built around an Fm6Engine.
Fm6Engine& fm6Of(SynthUnit& unit) { return static_cast<Fm6Engine&>(unit.module()); }

// Formats through the row's current type, so the text also shows whether a switch has replaced
// that type.
std::string fm6RowText(Fm6Engine& fm6, int row, float v)
{
    char text[64] = {};
    fm6.getParameterInfo(row)->type->formatValueWithUnit(text, sizeof text, v);
    return text;
}

// Counts by row as well as by kind, since one setting can make the engine report on several rows.
int fm6EventsFor(const SynthEventLog& log, int event, std::int64_t index)
{
    int n = 0;
    for (const SynthEvent& e : log.events())
        n += e.event == event && e.index == index ? 1 : 0;
    return n;
}

// The suspend id takes its version number in the pointer itself. Nothing is stored at that
// address, which is why the size passed with it is 0.
void* fm6Version(std::intptr_t version) { return reinterpret_cast<void*>(version); }

} // namespace

TEST(FM6Engine, PolyphonyStepsGiveTheVoiceLimit)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    EXPECT_EQ(fm6.getVoiceLimit(), 6); // the default 0.75
    const struct {
        float value;
        int limit;
        bool retrigger;
    } cases[] = {{0.75f, 6, false}, {1.0f, 64, false}, {0.0f, 1, false}, {0.125f, 1, true}, {0.25f, 2, false}};
    for (const auto& c : cases) {
        fm6.setParameter(Fm6Row::kPolyphony, c.value);
        EXPECT_EQ(fm6.getVoiceLimit(), c.limit) << c.value;
        EXPECT_EQ(fm6.isRetrigger(), c.retrigger) << c.value;
    }
    // The audio thread applies a new limit at its next block and tells the observer.
    unit.log.clear();
    fm6.setParameter(Fm6Row::kPolyphony, 1.0f);
    // getVoiceLimit follows the row at once, getMaxVoices only after this block.
    unit.block(kFm6EngineBlock);
    EXPECT_EQ(fm6.getMaxVoices(), 64);
    EXPECT_EQ(unit.log.count(ObserverEvent::kVoicesReset), 1);
}

TEST(FM6Engine, OldStatesAreConvertedWhileARestoreIsInProgress)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    // Opens a restore of a version 1 state. Until the resume id arrives, values set on certain
    // rows are taken as old ones and converted.
    ASSERT_TRUE(fm6.setData(Fm6Engine::kSuspendId, fm6Version(1), 0));
    EXPECT_TRUE(fm6.isSuspended());
    // The old 0.3 is stored as 0.625, step 5 of 8 on the present row.
    fm6.setParameter(Fm6Row::kPolyphony, 0.3f);
    EXPECT_FLOAT_EQ(fm6.getParameter(Fm6Row::kPolyphony), 0.625f);
    // The converted value is 1 - 0.2, so this row's old scale is turned round.
    fm6.setParameter(Fm6Row::kEnvelopeMode + 1, 0.2f); // TempoSync1
    EXPECT_FLOAT_EQ(fm6.getParameter(Fm6Row::kEnvelopeMode + 1), 0.8f);
    ASSERT_TRUE(fm6.setData(Fm6Engine::kResumeId, nullptr, 0));
    EXPECT_FALSE(fm6.isSuspended());
    // The same value as before, now stored untouched, since conversion ends with the restore.
    fm6.setParameter(Fm6Row::kPolyphony, 0.3f);
    EXPECT_FLOAT_EQ(fm6.getParameter(Fm6Row::kPolyphony), 0.3f);

    // A current state (version 3) converts nothing.
    fm6.setData(Fm6Engine::kSuspendId, fm6Version(3), 0);
    fm6.setParameter(Fm6Row::kEnvelopeMode + 1, 0.2f);
    EXPECT_FLOAT_EQ(fm6.getParameter(Fm6Row::kEnvelopeMode + 1), 0.2f);
    fm6.setData(Fm6Engine::kResumeId, nullptr, 0);
}

TEST(FM6Engine, RowsOutsideTheTableChangeAndTellNothing)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    unit.log.clear();
    const std::uint32_t before = fm6.getChangeCounter();
    // kCount is the first index past the table and -1 the one before it, so both edges are tried.
    // Neither may move the change counter or reach the observer.
    fm6.setParameter(Fm6Row::kCount, 0.4f);
    fm6.setParameter(-1, 0.4f);
    EXPECT_EQ(fm6.getChangeCounter(), before);
    EXPECT_EQ(unit.log.count(ObserverEvent::kParameterChanged), 0);
    EXPECT_EQ(fm6.getNumParameters(1), Fm6Row::kCount);
}

TEST(FM6Engine, SwitchedRowsChangeTheirTypeAndTellTheObserver)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    SynthUnit other(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    const auto& types = Ysk::Z5M::FM6::fm6ParameterTypes();

    const int speed = Fm6Row::kLfo + Fm6Row::kLfoSpeed;
    // Set before the switch to show that the value survives when the row's type changes under it.
    fm6.setParameter(speed, 0.3f);
    unit.log.clear();
    fm6.setParameter(Fm6Row::kLfoSwitches + 1, 1.0f); // LFO1 Sync on
    EXPECT_EQ(fm6.getParameterInfo(speed)->type, &types.syncDivisions);
    EXPECT_FLOAT_EQ(fm6.getParameter(speed), 0.3f);
    EXPECT_EQ(fm6EventsFor(unit.log, ObserverEvent::kDescriptorChanged, speed), 1);
    // The event belongs to the change of type, not to the call: setting the same value again
    // leaves the count at 1.
    fm6.setParameter(Fm6Row::kLfoSwitches + 1, 1.0f); // no change, no event
    EXPECT_EQ(fm6EventsFor(unit.log, ObserverEvent::kDescriptorChanged, speed), 1);

    EXPECT_EQ(fm6RowText(fm6, Fm6Row::kSampleDecay, 1.0f), "OFF");
    // The end of the range reads "OFF" only while the attack is not looped. With looping on, the
    // same value 1 reads as the longest time, and the observer is told because the text has
    // changed without the value.
    fm6.setParameter(Fm6Row::kAttackLooped, 1.0f);
    EXPECT_EQ(fm6RowText(fm6, Fm6Row::kSampleDecay, 1.0f), "5000.00 ms");
    EXPECT_EQ(fm6EventsFor(unit.log, ObserverEvent::kDescriptorChanged, Fm6Row::kSampleDecay), 1);

    // The other instance's rows are its own.
    Fm6Engine& second = fm6Of(other);
    // Types switched on one engine must not show on another, so the switchable rows cannot be
    // shared between instances.
    EXPECT_EQ(fm6RowText(second, Fm6Row::kSampleDecay, 1.0f), "OFF");
    EXPECT_EQ(second.getParameterInfo(speed)->type, &types.lfoSpeed);
    EXPECT_EQ(fm6EventsFor(other.log, ObserverEvent::kDescriptorChanged, speed), 0);
}

TEST(FM6Engine, TheVoiceTagCountsOperatorsAndFilters)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    EXPECT_EQ(fm6.voiceTag, 16);
    // Settings change the tag; the audio thread takes it over with its next block.
    const struct {
        int row;
        float value;
        int tag;
    } steps[] = {
        {Fm6Row::kOperatorEnabled + 1, 1.0f, 24},
        {Fm6Row::kFilter1Type, 1.0f / 23.0f, 32}, // "LP4"
        {Fm6Row::kFilter2Type, 1.0f, 40},
        {Fm6Row::kOperatorEnabled, 0.0f, 32},
    };
    // The steps build on each other. From 16, an added operator or filter raises the tag by 8 and
    // switching the first operator off lowers it by 8: 24, 32, 40, 32.
    for (const auto& s : steps) {
        fm6.setParameter(s.row, s.value);
        unit.block(64);
        EXPECT_EQ(fm6.voiceTag, s.tag) << s.row;
    }
}

TEST(FM6Engine, TheContentFolderTakesOnlyABoundedTerminatedPath)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    const std::string folder = "/content/fm6";
    // The size counts the terminating zero, hence size() + 1.
    fm6.setData(Fm6Engine::kFolderId, folder.c_str(), static_cast<std::int64_t>(folder.size() + 1));
    EXPECT_EQ(fm6.getContentFolder(), folder);

    // 2001 bytes with the terminator, over the engine's limit. A refused path leaves the folder
    // set before in place.
    const std::string longPath(2000, 'a');
    fm6.setData(Fm6Engine::kFolderId, longPath.c_str(), static_cast<std::int64_t>(longPath.size() + 1));
    EXPECT_EQ(fm6.getContentFolder(), folder);
    const char unterminated[4] = {'/', 'a', 'b', 'c'};
    // The size ends right after the last letter, so no terminator lies within the bytes the engine
    // may read.
    fm6.setData(Fm6Engine::kFolderId, unterminated, sizeof unterminated);
    EXPECT_EQ(fm6.getContentFolder(), folder);
    fm6.setData(Fm6Engine::kFolderId, "", 1);
    fm6.setData(Fm6Engine::kFolderId, nullptr, 10);
    EXPECT_EQ(fm6.getContentFolder(), folder);

    // These two ids are accepted even without data, unlike an unknown id, which gives false.
    EXPECT_TRUE(fm6.setData(Fm6Engine::kChannelNameId, nullptr, 0));
    EXPECT_TRUE(fm6.setData(Fm6Engine::kChannelKeyId, nullptr, 0));
    EXPECT_FALSE(fm6.setData(fourCharCode("what"), nullptr, 0));
}

TEST(FM6Engine, MetersAnswerFourBytesPerSlot)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    // The first and last of 32 slots, for the sources and for the targets.
    const std::uint32_t ids[] = {Fm6Engine::kSourceMeterId, Fm6Engine::kSourceMeterId + 31, Fm6Engine::kTargetMeterId,
                                 Fm6Engine::kTargetMeterId + 31};
    for (const std::uint32_t id : ids) {
        std::int64_t size = 0;
        EXPECT_NE(fm6.getData(id, &size), nullptr) << id;
        EXPECT_EQ(size, 4);
    }
    // Starts at 9 so that the 0 below proves the engine wrote the size, and did not just leave it
    // alone.
    std::int64_t size = 9;
    EXPECT_EQ(fm6.getData(Fm6Engine::kSourceMeterId + 32, &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(FM6Engine, ControllersSetTheEngineSources)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    unit.send(SynthMidi::controller(1, 127));
    EXPECT_FLOAT_EQ(fm6.getSource(Ysk::Z5M::FM6::Fm6Source::kModWheel), 1.0f);
    // Sent as raw bytes instead of an event. 64 of 127 gives about 0.504, as the factor is 1/127.
    SynthMidi::sendRaw(fm6, 0xB0, 11, 64);
    EXPECT_NEAR(fm6.getSource(Ysk::Z5M::FM6::Fm6Source::kExpression), 64.0f * 0.007874016f, 1e-6f);
    unit.send(SynthMidi::controller(7, 127));
    // Full channel volume is a factor of 6, not 1.
    EXPECT_NEAR(fm6.getVolumeFactor(), 6.0f, 1e-4f);
    unit.send(SynthMidi::controller(7, 0));
    EXPECT_EQ(fm6.getVolumeFactor(), 0.0f);
    // A full bend with a range of 2 semitones: 2^(2/12), about 1.1225.
    unit.send(SynthMidi::pitchBend(1.0f, 2, 2));
    EXPECT_NEAR(fm6.getBendFactor(), std::exp2(2.0f / 12.0f), 1e-5f);
    unit.send(SynthMidi::controller(64, 127));
    EXPECT_TRUE(fm6.isSustainHeld());
    // Reset all controllers brings back the resting values: pedal up, no bend, mod wheel 0 and
    // expression 1. The volume, last set to 0, returns to its full factor of 6.
    unit.send(SynthMidi::controller(121, 0));
    EXPECT_FALSE(fm6.isSustainHeld());
    EXPECT_EQ(fm6.getBendFactor(), 1.0f);
    EXPECT_EQ(fm6.getVolumeFactor(), 6.0f);
    EXPECT_EQ(fm6.getSource(Ysk::Z5M::FM6::Fm6Source::kModWheel), 0.0f);
    EXPECT_EQ(fm6.getSource(Ysk::Z5M::FM6::Fm6Source::kExpression), 1.0f);

    // All sound off acts once until a note-on clears it.
    unit.send(SynthMidi::controller(120, 0));
    EXPECT_TRUE(fm6.isAllSoundOff());
    // A repeat must leave the flag set, not toggle it.
    unit.send(SynthMidi::controller(120, 0));
    EXPECT_TRUE(fm6.isAllSoundOff());

    // Plain channel-voice statuses of other kinds are not the engine's.
    EXPECT_FALSE(SynthMidi::sendRaw(fm6, 0xC0, 1, 0));
    // Raw bend bytes are declined although the bend event above was taken: bends reach this engine
    // as events only.
    EXPECT_FALSE(SynthMidi::sendRaw(fm6, 0xE0, 0, 64));
}

TEST(FM6Engine, ControlTicksComeEverySixtyFourSamples)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    const std::int64_t before = fm6.getControlTicks();
    unit.block(100);
    unit.block(28);
    unit.block(kFm6EngineBlock);
    // 640 samples make 10 ticks. The first block leaves 36 samples over and the 28 of the second
    // complete the next tick, so the remainder must carry across blocks; counting each block alone
    // would lose one.
    EXPECT_EQ(fm6.getControlTicks() - before, (100 + 28 + kFm6EngineBlock) / 64);
}

TEST(FM6Engine, WhileSuspendedTheOutputOnlyFades)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    const std::int64_t before = fm6.getControlTicks();
    fm6.setData(Fm6Engine::kSuspendId, fm6Version(3), 0);
    unit.block(kFm6EngineBlock);
    // The control clock stops during a restore, so no modulation runs on half-restored rows.
    EXPECT_EQ(fm6.getControlTicks(), before);
    for (float v : unit.out.left)
        ASSERT_EQ(v, 0.0f);
    fm6.setData(Fm6Engine::kResumeId, nullptr, 0);
    unit.block(kFm6EngineBlock);
    EXPECT_GT(fm6.getControlTicks(), before);
}

TEST(FM6Engine, ThePartFactoryCreatesItInAPatch)
{
    SynthPatchDriver driver(fm6EngineSettings());
    vqDSP* part = driver.insert("FM6");
    ASSERT_NE(part, nullptr);
    // Proves the type that the static_cast below depends on.
    EXPECT_NE(dynamic_cast<Fm6Engine*>(part), nullptr);
    driver.prepare();
    driver.setParameter(0, Fm6Row::kPolyphony, 1.0f);
    EXPECT_EQ(static_cast<Fm6Engine*>(part)->getVoiceLimit(), 64);
    driver.render(4096);
    EXPECT_EQ(driver.out.left.size(), 4096u);
}

TEST(FM6Engine, TheMatrixRunsAtTheControlTickAndFillsTheMeters)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    const int slot = Fm6Row::kMatrix;
    // Choice rows take step / last step; this is source 1 of 35.
    fm6.setParameter(slot + Fm6Row::kMatrixSource, 1.0f / 35.0f); // "Mod Wheel"
    fm6.setParameter(slot + Fm6Row::kMatrixEnabled, 1.0f);
    // Read from the settings side, so no block is needed yet.
    ASSERT_EQ(fm6.getModSlot(0).source, 1u);
    ASSERT_EQ(fm6.getModSlot(0).target, Fm6Row::kFmScaling);
    // The slot the matrix plays is the audio thread's: still off until its next call takes the rows.
    EXPECT_FALSE(fm6.getPlayedModSlot(0).enabled);
    unit.send(SynthMidi::controller(1, 127));
    unit.block(64);
    EXPECT_EQ(fm6.getPlayedModSlot(0).source, 1u);
    EXPECT_EQ(fm6.getPlayedModSlot(0).target, Fm6Row::kFmScaling);
    EXPECT_TRUE(fm6.getPlayedModSlot(0).enabled);
    std::int64_t size = 0;
    const float source = *static_cast<const float*>(fm6.getData(Fm6Engine::kSourceMeterId, &size));
    const float target = *static_cast<const float*>(fm6.getData(Fm6Engine::kTargetMeterId, &size));
    EXPECT_FLOAT_EQ(source, 1.0f);
    EXPECT_FLOAT_EQ(target, 1.0f); // 0.5 + (2 × 1 − 1)
    // The matrix stores the bare offset, 2 x 1 - 1 = 1. The target meter adds it to the row's 0.5
    // and, as 1.5 is out of range, shows 1.
    EXPECT_FLOAT_EQ(fm6.getModulation().offset[Fm6Row::kFmScaling], 1.0f);
    // With the wheel at 0 the bipolar offset is -1, and 0.5 - 1 = -0.5 is shown as 0.
    unit.send(SynthMidi::controller(1, 0));
    unit.block(64);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(fm6.getData(Fm6Engine::kTargetMeterId, &size)), 0.0f);
}

TEST(FM6Engine, ASyncedGlobalLfoStandsStillWithoutATempo)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    // Both tempo fields are zero, so a synced rate has nothing to derive from. It must become 0
    // and not a division by zero, and the blocks must still be rendered.
    unit.info.beatsPerSample = 0.0;
    unit.info.samplesPerBeat = 0.0;
    fm6.setParameter(Fm6Row::kLfoSwitches + 1, 1.0f); // sync
    fm6.setParameter(Fm6Row::kLfoSwitches + 2, 1.0f); // global
    for (int b = 0; b < 8; ++b)
        unit.block(kFm6EngineBlock);
    EXPECT_EQ(fm6.getGlobalLfo(0).increment, 0.0f);
    EXPECT_EQ(unit.out.left.size(), static_cast<std::size_t>(8 * kFm6EngineBlock));

    // With a tempo the same row runs at its division: "4" at 120 bpm is two cycles a second.
    SynthStream::fill(unit.info, fm6EngineSettings());
    fm6.setParameter(Fm6Row::kLfo + Fm6Row::kLfoSpeed, 10.0f / 16.0f);
    unit.block(64);
    // The increment is per control tick. A phase cycle spans 2, so it is 2 x 2 cycles per second x
    // 64 samples / 48000, about 0.00533.
    EXPECT_NEAR(fm6.getGlobalLfo(0).increment, 2.0f * 2.0f * 64.0f / kFm6EngineRate, 1e-6f);
}

TEST(FM6Engine, DefaultsRestoredReachTheEngine)
{
    SynthUnit unit(new Fm6Engine(nullptr, nullptr), fm6EngineSettings());
    Fm6Engine& fm6 = fm6Of(unit);
    const auto& types = Ysk::Z5M::FM6::fm6ParameterTypes();
    // Each row set here feeds something the engine derives: the voice limit, the voice tag, a
    // row's type, the envelope stretch and an effect object. A reset that wrote only the values
    // would leave these behind.
    fm6.setParameter(Fm6Row::kPolyphony, 1.0f);
    fm6.setParameter(Fm6Row::kOperatorEnabled + 2, 1.0f);
    fm6.setParameter(Fm6Row::kLfoSwitches + 1, 1.0f);
    fm6.setParameter(Fm6Row::kEnvelopeTimeStretch, 1.0f);
    fm6.setParameter(Fm6Row::kEffectKind, 5.0f / 27.0f);
    ASSERT_NE(fm6.getEffect(0), nullptr);
    // Brings the changes to the audio side first. Otherwise the played values would still be at
    // their defaults and the checks after the reset would prove nothing.
    unit.block(64);
    ASSERT_EQ(fm6.getPlayedVoiceLimit(), 64);
    ASSERT_EQ(fm6.getPlayedEnvelopeStretch(), 4.0f);
    fm6.resetToDefaults();
    unit.block(64);
    EXPECT_EQ(fm6.getVoiceLimit(), 6);
    EXPECT_EQ(fm6.getPlayedVoiceLimit(), 6);
    EXPECT_EQ(fm6.getPlayedEnvelopeStretch(), 1.0f);
    EXPECT_EQ(fm6.voiceTag, 16);
    EXPECT_EQ(fm6.getParameterInfo(Fm6Row::kLfo + Fm6Row::kLfoSpeed)->type, &types.lfoSpeed);
    EXPECT_EQ(fm6.getEnvelopeStretch(), 1.0f);
    EXPECT_EQ(fm6.getEffect(0), nullptr);
}

TEST(FM6Engine, EnvelopeOneOnAnEffectModRowMovesTheEffectOverANote)
{
    constexpr int kSlot = 3; // Global Effect1
    constexpr int kBlock = 256;
    constexpr int kHeldBlocks = 150;   // 0.8 s
    constexpr int kReleaseBlocks = 94; // 0.5 s
    constexpr float kSustain = 0.4f;
    SynthPatchDriver driver(SynthStream::Settings{kFm6EngineRate, kBlock});
    auto* fm6 = static_cast<Fm6Engine*>(driver.insert("FM6"));
    driver.prepare();
    driver.setParameter(0, Fm6Row::kEffectKind + kSlot, 5.0f / 27.0f); // "Delay"
    ASSERT_NE(fm6->getEffect(kSlot), nullptr);
    // The parameter of the effect that its "Mod" row moves, looked up by the same kind number 5
    // that was set above.
    const int p = Ysk::Z5M::FM6::Fm6EffectKinds::find(5)->modulatedIndex; // "Mix"
    const int env = Fm6Row::kEnvelope;
    driver.setParameter(0, env + Fm6Row::kEnvAttack, 0.1f);
    driver.setParameter(0, env + Fm6Row::kEnvDecay1, 0.1f);
    // The first decay ends at the sustain level, so the second decay has no distance to cover and
    // the level stays at 0.4 until the release.
    driver.setParameter(0, env + Fm6Row::kEnvDecay1Level, kSustain);
    driver.setParameter(0, env + Fm6Row::kEnvDecay2, 0.1f);
    driver.setParameter(0, env + Fm6Row::kEnvSustain, kSustain);
    driver.setParameter(0, env + Fm6Row::kEnvRelease, 0.1f);
    // Matrix slot 1: Env1, unipolar, onto the slot's "Mod" row held at 1, so the Mix follows Env1.
    const int m = Fm6Row::kMatrix;
    driver.setParameter(0, m + Fm6Row::kMatrixSource, 11.0f / 35.0f); // "Env1"
    // The target row is chosen by its index over 221, the last step of that row.
    driver.setParameter(0, m + Fm6Row::kMatrixTarget, static_cast<float>(Fm6Row::kEffectMod + kSlot) / 221.0f);
    driver.setParameter(0, m + Fm6Row::kMatrixType, 1.0f / 3.0f); // "Unipolar"
    driver.setParameter(0, m + Fm6Row::kMatrixEnabled, 1.0f);
    driver.setParameter(0, Fm6Row::kModulationAmount, 1.0f);
    driver.setParameter(0, Fm6Row::kEffectMod + kSlot, 1.0f);
    ASSERT_EQ(fm6->getModSlot(0).source, 11u);
    ASSERT_EQ(fm6->getModSlot(0).target, Fm6Row::kEffectMod + kSlot);

    std::vector<float> meter;
    std::vector<float> mix;
    // Takes one reading of the meter and of the Mix after each block, so both vectors stay aligned
    // by block. A block of 256 samples holds four control ticks, and the last of them is what is
    // read.
    const auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            driver.block(kBlock);
            std::int64_t size = 0;
            meter.push_back(*static_cast<const float*>(fm6->getData(Fm6Engine::kSourceMeterId, &size)));
            mix.push_back(fm6->getEffect(kSlot)->getParameter(p));
        }
    };
    driver.midi(0x90, 60, 100);
    // One block must pass before the played slot holds the new rows.
    run(1);
    // The slot the voice and the ticks play, as the audio thread took it over from the rows.
    const Ysk::Z5M::FM6::Fm6ModSlot& played = fm6->getPlayedModSlot(0);
    EXPECT_EQ(played.source, 11u);
    EXPECT_EQ(played.target, Fm6Row::kEffectMod + kSlot);
    EXPECT_EQ(played.type, static_cast<std::uint32_t>(Ysk::Z5M::FM6::Fm6ModType::kUnipolar));
    EXPECT_TRUE(played.enabled);
    // One held block has already run, so the note-off falls after exactly kHeldBlocks readings and
    // meter[kHeldBlocks - 1] is the last one before the release.
    run(kHeldBlocks - 1);
    driver.midi(0x80, 60, 0);
    run(kReleaseBlocks);

    // The meter shows Env1 as the voice has it: a rise, a peak, the sustain and the release.
    EXPECT_GT(meter[1], 0.0f);
    // Compares readings after 2 and 5 blocks, about 11 and 27 ms, both still in the rise.
    EXPECT_LT(meter[1], meter[4]);
    EXPECT_GT(*std::max_element(meter.begin(), meter.begin() + kHeldBlocks), 0.9f);
    EXPECT_NEAR(meter[kHeldBlocks - 1], kSustain, 0.02f);
    // The fifth reading of the release must already lie below the sustain.
    EXPECT_LT(meter[kHeldBlocks + 4], meter[kHeldBlocks - 1]);
    EXPECT_LT(meter.back(), 0.01f);
    // And the delay's Mix follows it tick for tick.
    for (std::size_t b = 0; b < meter.size(); ++b)
        ASSERT_NEAR(mix[b], meter[b], 1e-5f) << "block " << b;
}
