#pragma once
// Shared pieces of the granular instrument's tests: a unit with a sample installed directly
// (sines and noise of known level), the voice of a key, and row values by step.

#include "dsp/instruments/granular/GranularSynth.h"

#include "tests/support/SynthPartRig.h"

#include <cmath>
#include <memory>

namespace GranularTest {

using namespace Ysk::Z5M;
using namespace Ysk::Z5M::Granular;

constexpr double kTwoPi = 6.283185307179586;

// The normalised value of step s of a stepped row.
inline float stepValue(vqDSP& m, int row, int step) { return m.getParameterInfo(row)->type->fromStep(step); }

inline std::unique_ptr<GranularSampleBuffer> sineBuffer(int frames, int channels, float hz, float rate, float peak,
                                                        int rootKey = 69)
{
    auto b = std::make_unique<GranularSampleBuffer>();
    b->channels = channels;
    b->frames = frames;
    b->sampleRate = rate;
    b->rootKey = rootKey;
    b->data.reset(new float[static_cast<std::size_t>(frames + 1) * channels]());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            b->data[static_cast<std::size_t>(i * channels + c)] =
                peak * static_cast<float>(std::sin(kTwoPi * hz * i / rate));
    b->peak = peak;
    return b;
}

inline GranularSynth& granularOf(Felu::Test::SynthUnit& unit) { return static_cast<GranularSynth&>(unit.module()); }

// A unit at rate and block with the window built and, unless frames is 0, a sine installed.
inline std::unique_ptr<Felu::Test::SynthUnit> granularUnit(float rate = 48000.0f, int block = 512, int frames = 0,
                                                           int channels = 1)
{
    auto unit = std::make_unique<Felu::Test::SynthUnit>(new GranularSynth(nullptr, nullptr),
                                                        Felu::Test::SynthStream::Settings{rate, block});
    GranularSynth& s = granularOf(*unit);
    s.rebuildWindow();
    if (frames > 0)
        s.replaceSample(sineBuffer(frames, channels, 440.0f, rate, 0.5f));
    return unit;
}

// The active voice playing key, or null.
inline GranularVoice* voiceOf(GranularSynth& s, int key)
{
    for (std::size_t i = 0; i < s.getVoicePool().getActiveCount(); ++i) {
        auto* v = static_cast<GranularVoice*>(s.getVoicePool().getVoice(i));
        if (v->note.data1 == key && !v->finished)
            return v;
    }
    return nullptr;
}

} // namespace GranularTest

#include "tests/support/SampleFixtures.h"

#include <string>

namespace GranularTest {

enum class Wave { kSine, kNoise };

// A PCM WAV of frames at rate: a sine of hz or seeded noise, of the given peak.
inline std::string wavImage(int frames, int channels, int bits, int rate, Wave wave, double hz, double peak)
{
    std::string pcm;
    std::uint32_t state = 12345;
    const double full = bits == 16 ? 32767.0 : 8388607.0;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double x = 0.0;
            if (wave == Wave::kSine) {
                x = std::sin(kTwoPi * hz * i / rate);
            } else {
                state = state * 1664525u + 1013904223u;
                x = static_cast<double>(state >> 8) / 8388608.0 * 2.0 - 1.0;
            }
            if (i == 0 && c == 0 && wave == Wave::kNoise)
                x = 1.0; // the peak is known
            const auto v = static_cast<std::int32_t>(std::lround(x * peak * full));
            Felu::Test::appendLe(pcm, static_cast<std::uint32_t>(v), bits / 8);
        }
    using Felu::Test::Riff;
    return Riff::wave({Riff::fmt(1, static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(rate),
                                 static_cast<std::uint16_t>(bits)),
                       Riff::chunk("data", pcm)});
}

} // namespace GranularTest

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace GranularTest {

using namespace Felu::Test;

// The idle thread names a new sample and reshapes the window every few blocks while the
// audio thread (the caller) plays eight notes and more; both threads bounded by rounds.
inline void replaceSamplesWhileNotesSound()
{
    constexpr int kRounds = 40;
    TempDir dir;
    dir.write("s/list.txt", "one|two|three");
    dir.write("s/one.wav", wavImage(4800, 1, 16, 48000, Wave::kSine, 440.0, 0.5));
    dir.write("s/two.wav", wavImage(3000, 2, 24, 48000, Wave::kNoise, 0.0, 0.5));
    dir.write("s/three.wav", wavImage(500, 1, 24, 48000, Wave::kSine, 220.0, 0.25));
    SynthPatchDriver driver(SynthStream::Settings{48000.0f, 256}, dir.str());
    auto* part = static_cast<GranularSynth*>(driver.insert("GranularSynth"));
    ASSERT_NE(part, nullptr);
    driver.prepare();
    part->setData(GranularSynth::kContentFolderId, "s", 1);
    part->idle();
    driver.setParameter(0, kPolyphony, 1.0f);
    driver.setParameter(0, kGrainInterval, 0.1f);
    for (int k = 0; k < 8; ++k)
        driver.midi(0x90, static_cast<std::uint8_t>(48 + 5 * k), 100);
    driver.block(256);

    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::thread idleThread([&] {
        const char* names[] = {"one.wav", "two.wav", "three.wav"};
        for (int round = 0; round < kRounds; ++round) {
            while (rendered.load() < 3 * (round + 1))
                std::this_thread::yield();
            part->setData(GranularSynth::kSampleNameId, names[round % 3], static_cast<std::int64_t>(std::strlen(names[round % 3])));
            part->setParameter(kGrainShapeAttack, static_cast<float>(round % 5) / 4.0f);
            part->idle();
        }
        done.store(true);
    });
    int blocks = 0;
    while (!done.load()) {
        if (blocks % 16 == 0) {
            const int key = 40 + blocks % 40;
            driver.midi(0x90, static_cast<std::uint8_t>(key), 90);
            driver.midi(0x80, static_cast<std::uint8_t>(key - 20), 0);
        }
        driver.block(256);
        ++blocks;
        rendered.store(blocks);
    }
    idleThread.join();
    for (const float x : driver.out.left)
        ASSERT_TRUE(std::isfinite(x));
    part->idle();
    EXPECT_GT(blocks, 3 * kRounds);
}

} // namespace GranularTest
