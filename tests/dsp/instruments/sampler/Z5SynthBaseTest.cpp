/*
 * Checks the part of the synth that Sampler shares with its base: parameter layout, MIDI handling,
 * pedals, mono and legato, transpose, text blocks and parameter types. Most tests send events
 * straight to the sampler and read the voice chain without rendering, so voices that are stopping
 * or released can still be seen with their state. Settings are written relative to the start of
 * the shared block, whereas direct calls on the sampler take absolute indices with getBase()
 * added. A few tests render as well, to compare phrases or to let a note begin.
 */
#include "tests/dsp/instruments/sampler/SamplerRig.h"

#include "dsp/host/Z5PatchControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Index of the patch's own parameter, not of the part's. As used below, 0 leaves the choice to the
// part, 0.5 forces poly and 1 forces mono.
constexpr int kBaseTestPatchMonoMode = 36;

// One raw message; used is the return value expected from the sampler, true where the message was
// handled.
struct BaseTestMidiStep {
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
    bool used;
};

// (note, state) of every voice in the chain, sorted.
std::vector<std::pair<int, int>> baseTestVoiceStates(SamplerPatch& p)
{
    // Sorted because the order of the chain is not under test. The scenarios below show the
    // states: 0 stops fast, 1 is released, 2 is held by sustain, 3 is held by sostenuto and 4 has
    // its key down.
    std::vector<std::pair<int, int>> out;
    for (Z5Voice* v : p.voices())
        out.emplace_back(p.state(v).synth.note, v->state);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(Z5SynthBase, TheBlockFollowsTheSubclassRowsAndItsHiddenRowsFollowTheBlock)
{
    SamplerPatch p;
    ASSERT_NE(p.sampler, nullptr);
    Sampler& s = *p.sampler;
    // Sampler's own three rows come first, then the shared block of 186, which makes 189 visible
    // rows. The seven hidden text rows follow at 189 to 195, with the subclass's Content last.
    EXPECT_EQ(s.getBase(), 3);
    EXPECT_EQ(s.getNumParameters(0), 3 + 186);
    EXPECT_EQ(s.getNumParameters(1), 196);
    struct Case {
        int index;
        const char* id;
    };
    // Picks rows at the edges of the groups, so a row added or removed in the block shifts at
    // least one of them. An index such as 3 + 28 is the base plus the position in the block.
    const Case cases[] = {
        {0, "Detune"}, {2, "Sub"}, {3, "MidiMute"}, {3 + 28, "Cutoff"}, {3 + 58, "Level"}, {3 + 60, "AmpInitLevel"},
        {3 + 81, "AmpSync"}, {3 + 86, "Mod3On"}, {3 + 105, "Mod4RandomStart"}, {3 + 106, "ModSource1"},
        {3 + 185, "ModDepth16"}, {3 + 191, "AmpEnvName"}, {195, "Content"},
    };
    for (const Case& c : cases) {
        const vqParameterInfo* info = s.getParameterInfo(c.index);
        ASSERT_NE(info, nullptr) << c.index;
        EXPECT_STREQ(info->id, c.id) << c.index;
        // The info carries its absolute index, not the position inside the block.
        EXPECT_EQ(info->index, static_cast<std::uint32_t>(c.index));
    }
    EXPECT_EQ(s.getParameterInfo(195)->hint, ParameterHint::kText);
    // 196 is one past the last row; both ends must give null instead of a neighbouring row.
    EXPECT_EQ(s.getParameterInfo(196), nullptr);
    EXPECT_EQ(s.getParameterInfo(-1), nullptr);
    // Defaults seeded in the same layout.
    EXPECT_FLOAT_EQ(s.getParameter(0), 0.5f);
    EXPECT_FLOAT_EQ(s.getParameter(3 + 58), 0.5f);
    EXPECT_FLOAT_EQ(s.getParameter(3 + 74), 0.158f);
    // Out-of-range indices are ignored.
    s.setParameter(500, 1.0f);
    s.setParameter(-3, 1.0f);
    // Reading an index that does not exist gives zero, even after the attempt to write it.
    EXPECT_FLOAT_EQ(s.getParameter(500), 0.0f);
}

TEST(Z5SynthBase, MidiScenariosLeaveTheVoicesInTheirStates)
{
    struct Scenario {
        const char* name;
        std::vector<std::pair<int, float>> settings; // (block index, value)
        std::vector<BaseTestMidiStep> steps;
        std::vector<std::pair<int, int>> voices; // (note, state), sorted
    };
    // Third entry of a four-step choice: 0, 1/3, 2/3, 1.
    const float lowest = 2.0f / 3.0f;
    // In the first scenario key 58 is refused because 55 is lower and sounding, but it is
    // remembered: when 55 goes up, the lowest key still down is 58, not 60, and it starts a new
    // voice. With legato the same keys move one voice, so only {58, 4} is left. In the pedal
    // scenarios sostenuto takes key 60 because it was down when the pedal went down; state 3
    // becomes 2 when sostenuto rises while sustain is still down.
    const std::vector<Scenario> scenarios = {
        {"mono lowest restarts on the lower key and falls back to the held one",
         {{Z5Synth::kMono, 1.0f}, {Z5Synth::kMonoMode, lowest}},
         {{0x90, 60, 100, true}, {0x90, 55, 100, true}, {0x90, 58, 100, false}, {0x80, 55, 0, true}},
         {{55, 0}, {58, 4}, {60, 0}}},
        {"mono lowest legato moves the one voice",
         {{Z5Synth::kMono, 1.0f}, {Z5Synth::kMonoMode, lowest}, {Z5Synth::kLegato, 1.0f}},
         {{0x90, 60, 100, true}, {0x90, 55, 100, true}, {0x90, 58, 100, false}, {0x80, 55, 0, true}},
         {{58, 4}}},
        {"key poly 2 stops the second voice of the key fast",
         {{Z5Synth::kKeyPoly, 0.5f}},
         {{0x90, 60, 100, true}, {0x90, 60, 100, true}, {0x90, 60, 100, true}},
         {{60, 0}, {60, 4}, {60, 4}}},
        {"max poly 2 fast-stops the quietest at the limit",
         {{Z5Synth::kMaxPoly, 2.0f / 256.0f}},
         {{0x90, 60, 100, true}, {0x90, 62, 100, true}, {0x90, 64, 100, true}},
         {{60, 0}, {62, 4}, {64, 4}}},
        {"sustain holds a released key",
         {},
         {{0x90, 60, 100, true}, {0xB0, 64, 127, true}, {0x80, 60, 64, true}},
         {{60, 2}}},
        {"sustain up releases",
         {},
         {{0x90, 60, 100, true}, {0xB0, 64, 127, true}, {0x80, 60, 64, true}, {0xB0, 64, 0, true}},
         {{60, 1}}},
        {"sostenuto holds, then hands over to sustain",
         {},
         {{0x90, 60, 100, true}, {0xB0, 66, 127, true}, {0xB0, 64, 127, true}, {0x80, 60, 0, true}},
         {{60, 3}}},
        {"sostenuto up with sustain down",
         {},
         {{0x90, 60, 100, true}, {0xB0, 66, 127, true}, {0xB0, 64, 127, true}, {0x80, 60, 0, true},
          {0xB0, 66, 0, true}},
         {{60, 2}}},
        {"velocity 128 of a note-off stops fast", {}, {{0x90, 60, 100, true}, {0x80, 60, 128, true}}, {{60, 0}}},
        {"a raw note-on of velocity 0 releases", {}, {{0x90, 60, 100, true}, {0x90, 60, 0, true}}, {{60, 1}}},
        {"controller 120 stops every voice fast", {}, {{0x90, 60, 100, true}, {0x90, 64, 100, true}, {0xB0, 120, 0, true}},
         {{60, 0}, {64, 0}}},
        {"controller 123 releases every voice", {}, {{0x90, 60, 100, true}, {0xB0, 123, 0, true}}, {{60, 1}}},
        {"MIDI mute refuses notes", {{Z5Synth::kMidiMute, 1.0f}}, {{0x90, 60, 100, false}}, {}},
        {"a key outside the key zone starts nothing", {{Z5Synth::kKeyHigh, 59.0f / 127.0f}}, {{0x90, 60, 100, false}},
         {}},
        {"channel-less kinds are ignored", {}, {{0xC0, 1, 0, false}, {0xE0, 0, 64, false}, {0xF0, 0, 0, false}}, {}},
    };
    for (const Scenario& sc : scenarios) {
        // A new patch for each scenario, so no pedal, held key or voice carries over to the next
        // one.
        SamplerPatch p;
        ASSERT_NE(p.sampler, nullptr);
        ASSERT_TRUE(p.useTone());
        // The settings must be in place before the first note, since mono, the limits and the key
        // zone decide what a note-on does.
        for (const auto& [rel, value] : sc.settings)
            p.set(rel, value);
        // Nothing is rendered between the steps, so stopped voices stay in the chain and appear in
        // the expected list.
        for (const BaseTestMidiStep& step : sc.steps)
            EXPECT_EQ(SynthMidi::sendRaw(*p.sampler, step.status, step.data1, step.data2), step.used)
                << sc.name << ": " << int(step.status) << " " << int(step.data1);
        EXPECT_EQ(baseTestVoiceStates(p), sc.voices) << sc.name;
    }
}

// Runs the same keys twice and ends them once with controller 121 and once by raising the two
// pedals.
TEST(Z5SynthBase, ControllerResetActsAsBothPedalsUp)
{
    auto run = [](bool reset) {
        SamplerPatch p;
        EXPECT_TRUE(p.useTone());
        SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
        SynthMidi::sendRaw(*p.sampler, 0x90, 62, 100);
        // Sostenuto takes the keys that are down now, 60 and 62. Key 64 comes later, so after its
        // note-off only sustain holds it.
        SynthMidi::sendRaw(*p.sampler, 0xB0, 66, 127);
        SynthMidi::sendRaw(*p.sampler, 0xB0, 64, 127);
        SynthMidi::sendRaw(*p.sampler, 0x80, 60, 0);
        SynthMidi::sendRaw(*p.sampler, 0x90, 64, 100);
        SynthMidi::sendRaw(*p.sampler, 0x80, 64, 0);
        SynthMidi::sendRaw(*p.sampler, 0xB0, 1, 100);
        // Expression goes down to 40 so that the reset has something to restore.
        SynthMidi::sendRaw(*p.sampler, 0xB0, 11, 40);
        if (reset) {
            SynthMidi::sendRaw(*p.sampler, 0xB0, 121, 0);
        } else {
            // Sustain goes up first: key 64 is released, while 60 still hangs on sostenuto until
            // the next line.
            SynthMidi::sendRaw(*p.sampler, 0xB0, 64, 0);
            SynthMidi::sendRaw(*p.sampler, 0xB0, 66, 0);
        }
        return std::make_pair(baseTestVoiceStates(p), p.sampler->getLevelTarget());
    };
    const auto pedals = run(false);
    const auto reset = run(true);
    EXPECT_EQ(reset.first, pedals.first);
    // Keys 60 and 64 were held by pedals and are released. Key 62 never got a note-off, so no
    // pedal change may end it.
    EXPECT_EQ(reset.first, (std::vector<std::pair<int, int>>{{60, 1}, {62, 4}, {64, 1}}));
    // The reset also restores the expression.
    EXPECT_FLOAT_EQ(reset.second, 0.25f);
}

TEST(Z5SynthBase, OctaveAndSemitonesMakeTheTranspose)
{
    SamplerPatch p;
    ASSERT_NE(p.sampler, nullptr);
    p.set(Z5Synth::kOctave, 0.0f);
    p.set(Z5Synth::kSemitones, 1.0f);
    // Both parameters stand at an end of their range: four octaves down and twelve semitones up,
    // −48 + 12 = −36.
    EXPECT_EQ(p.sampler->getTranspose(), -36);
    // The global pitch is the same transpose on the logarithmic scale, a fixed step for each
    // semitone.
    EXPECT_NEAR(p.sampler->getGlobalPitch(), -36.0f * Z5Synth::kSemitoneLog, 1e-4f);
}

TEST(Z5SynthBase, ThePatchMonoOverrideReachesThePartAndLaterChangesToo)
{
    SamplerPatch p;
    ASSERT_NE(p.sampler, nullptr);
    ASSERT_TRUE(p.useTone());
    EXPECT_FALSE(p.sampler->isMono());
    // The patch's "MonoMode" to "Mono": its record reaches the part again.
    p.driver->patch.setParameter(kBaseTestPatchMonoMode, 1.0f);
    // Nothing was set on the part itself, so mono can only come from the patch.
    EXPECT_TRUE(p.sampler->isMono());
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    SynthMidi::sendRaw(*p.sampler, 0x90, 64, 100);
    // The second note replaces the first instead of sounding beside it.
    EXPECT_EQ(p.sounding(), 1);
    // "Poly" overrides the part's own "Mono" on.
    p.set(Z5Synth::kMono, 1.0f);
    p.driver->patch.setParameter(kBaseTestPatchMonoMode, 0.5f);
    EXPECT_FALSE(p.sampler->isMono());
    p.driver->patch.setParameter(kBaseTestPatchMonoMode, 0.0f);
    EXPECT_TRUE(p.sampler->isMono());
}

TEST(Z5SynthBase, SomeControllersLeaveTheChangeCounter)
{
    SamplerPatch p;
    ASSERT_NE(p.sampler, nullptr);
    ASSERT_TRUE(p.useTone());
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    struct Case {
        int controller;
        bool bumps;
    };
    // The controllers marked false are handled as well, as the return value below shows, but leave
    // the counter alone. Code that watches the counter does not notice them.
    const Case cases[] = {{1, true}, {2, true}, {11, true}, {64, true}, {67, true}, {121, true},
                          {66, false}, {120, false}, {123, false}, {7, false}};
    for (const Case& c : cases) {
        // Read again for each case, as earlier cases have already moved it. Only a difference
        // matters, not its size.
        const std::int32_t before = p.sampler->getChangeCounter();
        EXPECT_TRUE(SynthMidi::sendRaw(*p.sampler, 0xB0, static_cast<std::uint8_t>(c.controller), 100));
        EXPECT_EQ(p.sampler->getChangeCounter() != before, c.bumps) << c.controller;
    }
}

TEST(Z5SynthBase, ThePatchEventIsUnchangedAfterAPartUsedIt)
{
    SamplerPatch p;
    ASSERT_NE(p.sampler, nullptr);
    ASSERT_TRUE(p.useTone());
    // The low fade spans 100 keys, so key 30 lies inside it and its gain is reduced.
    p.set(Z5Synth::kKeyLowFade, 100.0f / 127.0f);
    Z5MidiEvent e = SynthMidi::noteOn(30, 90, 0, 0, 0.8f);
    const Z5MidiEvent before = e;
    EXPECT_TRUE(SynthMidi::send(*p.sampler, e));
    // The fade has to go into the voice; if it were written into the event, the caller would see a
    // changed gain.
    EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
    // The voice took the zone's fade.
    ASSERT_EQ(p.voices().size(), 1u);
    // The fade factor is (30 + 1) / (100 + 1), so the event's gain of 0.8 becomes about 0.246.
    EXPECT_NEAR(p.state(p.voices()[0]).synth.gain, 0.8f * 31.0f / 101.0f, 1e-5f);
}

TEST(Z5SynthBase, APhraseInRawStatusBytesPlaysAsInThePatchCodes)
{
    // Renders one phrase, either from raw bytes or from events built by the helpers. The raw
    // messages also carry a channel in their low four bits (0x92, 0x82, 0xB2), which must make no
    // difference.
    auto render = [](bool raw) {
        SamplerPatch p;
        EXPECT_TRUE(p.useTone());
        auto note = [&](int key, int velocity) {
            if (raw)
                SynthMidi::sendRaw(*p.sampler, 0x92, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity));
            else
                SynthMidi::send(*p.sampler, SynthMidi::noteOn(key, velocity));
        };
        auto off = [&](int key) {
            if (raw)
                SynthMidi::sendRaw(*p.sampler, 0x82, static_cast<std::uint8_t>(key), 0);
            else
                SynthMidi::send(*p.sampler, SynthMidi::noteOff(key));
        };
        auto cc = [&](int number, int value) {
            if (raw)
                SynthMidi::sendRaw(*p.sampler, 0xB2, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value));
            else
                SynthMidi::send(*p.sampler, SynthMidi::controller(number, value));
        };
        note(60, 100);
        p.driver->render(2048);
        note(67, 80);
        cc(64, 127);
        p.driver->render(2048);
        // Sustain is down, so both notes go on until the pedal rises; a pedal message read wrongly
        // in one form would make the outputs differ.
        off(60);
        off(67);
        p.driver->render(2048);
        cc(64, 0);
        p.driver->render(8192);
        return p.driver->out.left;
    };
    const std::vector<float> a = render(false);
    const std::vector<float> b = render(true);
    // The loop below indexes both outputs by the length of the first.
    ASSERT_EQ(a.size(), b.size());
    float difference = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = std::max(difference, std::fabs(a[i] - b[i]));
    EXPECT_LT(difference, 1e-3f);
    // Guards against two silent renders passing as equal.
    EXPECT_GT(synthPeak(a, 0, 4096), 0.01f);
}

TEST(Z5SynthBase, TextBlocksAreCopiedAndEndedWithAZero)
{
    SamplerPatch p;
    ASSERT_NE(p.sampler, nullptr);
    const int base = p.sampler->getBase();
    // No closing zero, so the sampler must use the size it is given and add the zero itself: 4
    // bytes in, 5 out.
    const char unterminated[4] = {'L', 'F', 'O', '3'};
    EXPECT_TRUE(p.sampler->setData(static_cast<std::uint32_t>(base + Z5Synth::kMod3Name), unterminated, 4));
    std::int64_t size = 0;
    const char* text = static_cast<const char*>(p.sampler->getData(static_cast<std::uint32_t>(base + Z5Synth::kMod3Name), &size));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_STREQ(text, "LFO3");
    // The text ends at the first zero inside the data. Of the 8 bytes, Pad and its zero are kept,
    // so the size is 4.
    EXPECT_TRUE(p.sampler->setData(static_cast<std::uint32_t>(base + Z5Synth::kAmpEnvName), "Pad\0junk", 8));
    text = static_cast<const char*>(p.sampler->getData(static_cast<std::uint32_t>(base + Z5Synth::kAmpEnvName), &size));
    EXPECT_STREQ(text, "Pad");
    EXPECT_EQ(size, 4);
    // Null with size 0 is accepted and clears the text; reading it then gives null and size 0.
    EXPECT_TRUE(p.sampler->setData(static_cast<std::uint32_t>(base + Z5Synth::kFiltEnvName), nullptr, 0));
    EXPECT_EQ(p.sampler->getData(static_cast<std::uint32_t>(base + Z5Synth::kFiltEnvName), &size), nullptr);
    EXPECT_EQ(size, 0);
    // An identifier that belongs to no text row is refused.
    EXPECT_FALSE(p.sampler->setData(0x1234, "x", 2));
}

TEST(Z5SynthBase, SwitchedTypesBelongToEachInstance)
{
    SamplerPatch a;
    SamplerPatch b;
    ASSERT_NE(a.sampler, nullptr);
    ASSERT_NE(b.sampler, nullptr);
    // Absolute index of the attack row, as getParameterInfo needs it; set() below adds the base
    // itself.
    const int attack = a.sampler->getBase() + Z5Synth::kAmpEnvelope + 1;
    // Sync switches the attack of this instance to note lengths, so its row needs another type.
    // The second instance stays unsynced.
    a.set(Z5Synth::kAmpEnvelope + Z5Synth::kEnvelopeSync, 1.0f);
    const vqParameterType* synced = a.sampler->getParameterInfo(attack)->type;
    const vqParameterType* plain = b.sampler->getParameterInfo(attack)->type;
    EXPECT_NE(synced, plain);
    // Asking the other instance does not change the first one's answer.
    EXPECT_EQ(a.sampler->getParameterInfo(attack)->type, synced);
    EXPECT_EQ(b.sampler->getParameterInfo(attack)->type, plain);
    char text[32] = {};
    synced->getUnit(text, sizeof text, 0.5f);
    EXPECT_STREQ(text, "/16th");
    // A row's destination list names "Detune".
    const vqParameterType* destinations = a.sampler->getParameterInfo(a.sampler->getBase() + Z5Synth::kRows + 3)->type;
    int count = 0;
    const char* const* names = destinations->getValueNames(&count);
    ASSERT_NE(names, nullptr);
    // Index 19 is the last entry and names the subclass's own Detune row, so a matrix row set to
    // 1.0 selects it.
    ASSERT_EQ(count, 20);
    EXPECT_STREQ(names[19], "Detune");
}

TEST(Z5SynthBase, PolyPressureReachesOnlyTheVoicesOfItsKey)
{
    SamplerPatch p;
    ASSERT_TRUE(p.useTone());
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    SynthMidi::sendRaw(*p.sampler, 0x90, 64, 100);
    // One pressure goes in as an event and the other as raw bytes, with different values, so a
    // mix-up of the two voices would show: 127 becomes 1, and 63 about 0.496.
    EXPECT_TRUE(SynthMidi::send(*p.sampler, SynthMidi::keyPressure(64, 127)));
    EXPECT_TRUE(SynthMidi::sendRaw(*p.sampler, 0xA0, 60, 63));
    for (Z5Voice* v : p.voices()) {
        const Z5SynthVoice& s = p.state(v).synth;
        EXPECT_FLOAT_EQ(s.polyPressure, s.note == 64 ? 1.0f : 63.0f / 127.0f) << s.note;
    }
}

TEST(Z5SynthBase, AMonoLegatoMoveGlidesOnlyInGlideModeLegato)
{
    for (const bool glide : {false, true}) {
        SamplerPatch p;
        ASSERT_TRUE(p.useTone());
        p.set(Z5Synth::kMono, 1.0f);
        p.set(Z5Synth::kLegato, 1.0f);
        // 0.5 selects the legato glide; with 0 the pitch must jump even though a glide time is
        // set.
        p.set(Z5Synth::kGlideMode, glide ? 0.5f : 0.0f);
        p.set(Z5Synth::kGlideTime, 0.5f);
        SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
        // Lets the first note begin at key 60 before the move.
        p.driver->block(256);
        SynthMidi::sendRaw(*p.sampler, 0x90, 67, 100);
        // Legato moves the existing voice, so there must still be exactly one.
        ASSERT_EQ(p.voices().size(), 1u);
        const Z5SynthVoice& v = p.state(p.voices().front()).synth;
        // Seven semitones from key 60 to 67 on the logarithmic scale, scaled by the pitch key
        // tracking.
        const float target = 7.0f * Z5Synth::kSemitoneLog * p.sampler->getPitchKeytrack();
        EXPECT_EQ(v.note, 67);
        EXPECT_NEAR(v.glideTarget, target, 1e-5f);
        // Nothing has been rendered since the second note, so a gliding voice is still near its
        // start, below half the way, while a voice without glide is already at the target.
        if (glide)
            EXPECT_LT(v.glideCurrent, 0.5f * target);
        else
            EXPECT_NEAR(v.glideCurrent, target, 1e-5f);
    }
}
