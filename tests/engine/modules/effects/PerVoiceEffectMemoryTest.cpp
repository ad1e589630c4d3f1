/*
 * Measures how much memory the delay and the slowdown hold when they run once per voice, and
 * compares it with a limit. A preset is parsed and searched for effect entries, and each entry
 * found is applied to a fresh rig that starts voices, renders sound and adds up the bytes. Both
 * tests share that measuring routine. The slowdown's shortfall count comes back through a
 * file-level variable, so it has to be read after the measurement it belongs to.
 */
#include "engine/modules/effects/builtin/time/SlowdownEffect.h"
#include "engine/modules/effects/builtin/time/VorDelay.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

using namespace Felu::Test;

#if defined(FELU_FACTORY_CONTENT_DIR)

namespace {

constexpr float kVoiceMemoryRate = 48000.0f;
constexpr int kVoiceMemoryBlock = 512;
// 188 blocks of 512 frames are 96,256 frames, or 2.005 s at 48 kHz.
constexpr int kVoiceMemoryBlocks = 188; // about 2 s
constexpr double kVoiceMemoryMegabyte = 1024.0 * 1024.0;
// Spread over 256 voices this leaves 0.25 MB for each, shared spares included.
constexpr double kVoiceMemoryBudgetMegabytes = 64.0;
// Written only by the slowdown's measurement and overwritten by the next one, so it holds the
// count of the latest run.
std::uint64_t shortfallsOfVoiceMemorySlowdown = 0;

// Every effect entry of `tag` in a stored preset, wherever its rack sits.
void collectVoiceMemoryEffects(const picojson::value& value, const std::string& tag, std::vector<picojson::object>& found)
{
    if (value.is<picojson::array>()) {
        for (const picojson::value& item : value.get<picojson::array>())
            collectVoiceMemoryEffects(item, tag, found);
        return;
    }
    if (!value.is<picojson::object>())
        return;
    const picojson::object& object = value.get<picojson::object>();
    const auto path = object.find("path");
    if (path != object.end() && path->second.is<std::string>() && path->second.get<std::string>() == tag)
        found.push_back(object);
    // The members of a matching entry are searched too, so an effect nested inside another match
    // is also found, after the one that encloses it.
    for (const auto& member : object)
        collectVoiceMemoryEffects(member.second, tag, found);
}

// The parser's error text isn't used: a preset that can't be opened gives empty text and a value
// without effects, which the caller reports through its check on the list.
picojson::value readVoiceMemoryPreset(const std::string& name)
{
    std::ifstream file(std::string(FELU_FACTORY_CONTENT_DIR) + "/data.mvcz/presets/" + name + ".mvcp");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    picojson::value value;
    picojson::parse(value, text);
    return value;
}

// The preset's effect at the per-voice level with every pooled voice built: its settings and
// parameters applied, as many notes started as the pool plays, 2 s of sound through each.
// Answers the bytes the module's voices (and their shared spares) hold.
template <typename Effect>
std::size_t voiceMemoryOfPresetEffect(const picojson::object& stored, std::size_t& pooled, std::size_t& playing,
                                      bool engage)
{
    EffectRig rig(Effect::kTag);
    // The rate goes in before any voice starts, since the slowdown's ring length in frames follows
    // it.
    rig.instrument.plugin->setSampleRate(kVoiceMemoryRate);
    rig.effect->setSampleRate(kVoiceMemoryRate);
    const auto settings = stored.find("pluginSettings");
    if (settings != stored.end() && rig.effect->getSettings() != nullptr)
        rig.effect->getSettings()->setState(settings->second);
    const auto parameters = stored.find("parameters");
    if (parameters != stored.end() && parameters->second.is<picojson::array>()) {
        const picojson::array& values = parameters->second.get<picojson::array>();
        for (std::size_t i = 0; i < values.size(); ++i) {
            // An entry that isn't a number leaves its parameter alone but still takes up its
            // index, so a list can set one parameter by filling the places before it with text.
            if (values[i].is<double>())
                rig.effect->setParameter(static_cast<int>(i), static_cast<float>(values[i].get<double>()));
        }
    }
    // Done after the stored parameters, so that a stored value can't switch the effect off again.
    if (engage)
        rig.effect->setParameter(Vor::SlowdownEffect::kEngaged, 1.0f);
    rig.effect->start();
    rig.effect->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    rig.effect->restartVoices(false, false);
    std::vector<VorPlugin::VorVoice*> voices;
    // Notes above 127 start over at key 0 with the third argument raised to 1: note 130 becomes
    // key 2 with 1. All 256 pairs differ, and the loop ends early once no voice is given.
    for (int note = 0; note < 256; ++note) {
        auto* voice = static_cast<VorPlugin::VorVoice*>(rig.effect->startVoice(static_cast<std::uint8_t>(note % 128), 100,
                                                                               static_cast<std::uint8_t>(note / 128), nullptr));
        if (voice == nullptr)
            break;
        voice->trigger();
    }
    rig.effect->processControlRate();
    std::vector<float> left(kVoiceMemoryBlock), right(kVoiceMemoryBlock);
    float* channels[2] = { left.data(), right.data() };
    for (int block = 0; block < kVoiceMemoryBlocks; ++block) {
        rig.effect->forEachActiveVoice([&](VorPlugin::VorVoice* voice) {
            // A saw from -0.5 to 0.49 that repeats every 100 samples. It is written again for each
            // voice because the voice renders in place, and the next one would otherwise take its
            // output as input.
            for (int i = 0; i < kVoiceMemoryBlock; ++i)
                left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = (i % 100) * 0.01f - 0.5f;
            voice->render(channels, channels, 0, kVoiceMemoryBlock);
        });
        // A block lasts 10.7 ms in real time; the pool's worker has that long to add spares.
        if constexpr (std::is_same_v<Effect, Vor::SlowdownEffect>)
            static_cast<Vor::SlowdownEffect*>(rig.effect.get())->getChunkPool()->settle();
    }
    playing = 0;
    rig.effect->forEachActiveVoice([&playing](VorPlugin::VorVoice*) { ++playing; });
    pooled = 0;
    std::size_t bytes = 0;
    // Idle voices count here as well, unlike in the loop above, because a pooled voice takes up
    // memory whether or not it plays.
    rig.effect->forEachVoice([&](VorPlugin::VorVoice* voice) {
        ++pooled;
        bytes += sizeof(typename Effect::Voice);
        // A slowdown voice reports its own bytes, while a delay voice is charged two floats, 8
        // bytes, for each frame of its line length.
        if constexpr (std::is_same_v<Effect, Vor::SlowdownEffect>)
            bytes += static_cast<Vor::SlowdownEffect::Voice*>(voice)->getMemoryBytes();
        else
            bytes += 2 * sizeof(float) * static_cast<std::size_t>(static_cast<Vor::VorDelay::Voice*>(voice)->getLines().length());
    });
    if constexpr (std::is_same_v<Effect, Vor::SlowdownEffect>) {
        const auto& pool = static_cast<Vor::SlowdownEffect*>(rig.effect.get())->getChunkPool();
        // The pool's worker adds spares on its own, so the pool is settled before its counts are
        // read.
        pool->settle();
        shortfallsOfVoiceMemorySlowdown = pool->getShortfalls();
        // Spares belong to the pool that the voices share, so they are added once, outside the
        // loop over voices.
        bytes += pool->getSpareCount() * Vor::RingChunkPool::kChunkBytes;
    }
    return bytes;
}

class PerVoiceEffectMemoryTest : public SingletonFixture {};

} // namespace

// Every factory preset that holds a delay or a slowdown, with that effect moved to the per-voice
// level and a voice built for each of the 256 pool slots: what the voices hold stays within the
// budget. The figures are printed for the record.
TEST_F(PerVoiceEffectMemoryTest, FactoryPresetsAtThePerVoiceLevelStayWithinTheBudgetFor256Voices)
{
    struct Case {
        const char* preset;
        const char* tag;
    };
    const Case cases[] = {
        { "Echo Delay", Vor::VorDelay::kTag },
        { "Echo Space", Vor::VorDelay::kTag },
        { "Octave Rotary", Vor::SlowdownEffect::kTag },
    };
    for (const Case& c : cases) {
        std::vector<picojson::object> effects;
        collectVoiceMemoryEffects(readVoiceMemoryPreset(c.preset), c.tag, effects);
        // Without this check a preset that lacks the effect would run the inner loop zero times
        // and pass unmeasured.
        ASSERT_FALSE(effects.empty()) << c.preset;
        for (const picojson::object& stored : effects) {
            std::size_t pooled = 0;
            std::size_t playing = 0;
            // Converting to a string compares the text of the tags; comparing the pointers alone
            // would not.
            const bool slowdown = std::string(c.tag) == Vor::SlowdownEffect::kTag;
            // The template argument is fixed at compile time, so the choice by tag has to name
            // both versions. Passing false leaves the slowdown engaged or not as the preset stores
            // it.
            const std::size_t bytes = slowdown
                ? voiceMemoryOfPresetEffect<Vor::SlowdownEffect>(stored, pooled, playing, false)
                : voiceMemoryOfPresetEffect<Vor::VorDelay>(stored, pooled, playing, false);
            const double megabytes = static_cast<double>(bytes) / kVoiceMemoryMegabyte;
            std::cout << "[memory] " << c.preset << " " << c.tag << ": " << megabytes << " MB for " << pooled
                      << " voices (" << playing << " playing) at 48 kHz\n";
            // A smaller pool would make the budget easier to meet, so the number of voices is
            // checked along with the bytes.
            EXPECT_EQ(pooled, 256u) << c.preset;
            EXPECT_LT(megabytes, kVoiceMemoryBudgetMegabytes) << c.preset;
        }
    }
}

// The slowdown engaged on every playing voice at its lowest speed keeps what it must to replay
// the last 2 s: the memory follows the audio still to be heard, not the ring's full length.
TEST_F(PerVoiceEffectMemoryTest, AnEngagedSlowdownHoldsOnlyTheAudioStillToBeHeard)
{
    picojson::object stored;
    // The five "-" texts fill the places of parameters 0 to 4 and are skipped when applied. The
    // 0.0 lands on index 5, the speed, where it means the lowest one.
    stored["parameters"] = picojson::value(picojson::array { picojson::value("-"), picojson::value("-"),
                                                             picojson::value("-"), picojson::value("-"),
                                                             picojson::value("-"), picojson::value(0.0) });
    std::size_t pooled = 0;
    std::size_t playing = 0;
    const std::size_t bytes = voiceMemoryOfPresetEffect<Vor::SlowdownEffect>(stored, pooled, playing, true);
    const double megabytes = static_cast<double>(bytes) / kVoiceMemoryMegabyte;
    EXPECT_EQ(shortfallsOfVoiceMemorySlowdown, 0u);
    std::cout << "[memory] engaged slowdown: " << megabytes << " MB for " << pooled << " voices (" << playing
              << " playing) at 48 kHz\n";
    // Full rings of 20 s would take 7.3 MB per voice.
    const double behind = 0.75 * kVoiceMemoryBlocks * kVoiceMemoryBlock;
    // At a quarter of the speed the read head covers 24,064 of the 96,256 frames written and so
    // trails by 72,192, the value of `behind`. Three chunks of margin come on top.
    const double chunksPerVoice = behind / static_cast<double>(Vor::RingChunkPool::kChunkFrames) + 3.0;
    // The ceiling grows with both counts from the measurement: a playing voice is allowed its
    // trailing audio plus two chunks, and each pooled voice one chunk, its own object and 8 KB.
    // Twice the default number of spares is added once for the pool.
    const double most = (static_cast<double>(playing) * (chunksPerVoice + 2.0) + static_cast<double>(pooled)
                         + 2.0 * Vor::RingChunkPool::kDefaultSpares)
            * static_cast<double>(Vor::RingChunkPool::kChunkBytes)
        + static_cast<double>(pooled) * (sizeof(Vor::SlowdownEffect::Voice) + 8.0 * 1024.0);
    EXPECT_LT(static_cast<double>(bytes), most);
    // With no voice playing, the upper limit would say nothing about engaged voices.
    EXPECT_GT(playing, 0u);
}

#endif
