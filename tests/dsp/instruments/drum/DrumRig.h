#pragma once
// A patch holding drum instruments for their tests, with the fixture folder they read: generated
// noise samples under the names the drum loads and small kit files written per case. Header-only.

#include "dsp/base/files/AudioFileUtils.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/drum/DrumSynth.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5SampleFixtures.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace Felu::Test {

using Drum = Ysk::Z5M::DrumSynth;
namespace DrumRow = Ysk::Z5M::DrumRow;

// The noise files and kits of one test, below a temporary folder.
struct DrumFixtureFolder {
    static constexpr int kNoiseFrames = 8192;

    DrumFixtureFolder() { std::filesystem::create_directories(dir / "kits" / "Noises"); }
    std::string kits() const { return (dir / "kits").string(); }
    std::string noise(const std::string& name) const { return (dir / "kits" / "Noises" / name).string(); }

    // A 16-bit noise file (32-bit floats written as 24-bit when bits is 24).
    void writeNoise(const std::string& name, int frames = kNoiseFrames, int channels = 2, int bits = 16) const
    {
        std::uint32_t state = 12345u + static_cast<std::uint32_t>(name.size());
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<double>(state >> 8) / 16777216.0 * 2.0 - 1.0;
        };
        const int stored = bits == 16 ? 16 : 32;
        SamplePtr s = makeZ5Sample(frames, channels, 44100.0f, stored, [&](int, int) {
            const double v = next() * 0.5;
            return stored == 16 ? v * 32767.0 : v;
        });
        Ysk::Z5M::writeSampleAsWav(s.get(), noise(name).c_str(), false, bits == 24);
    }
    // Every file the drum loads.
    void writeAllNoises() const
    {
        writeNoise("NoiseBand100Hz.wav");
        for (const char* prefix : {"NoiseBand", "OP", "RD"})
            for (int band = 0; band < 12; ++band)
                writeNoise(bandName(prefix, band));
        for (int i = 0; i < 7; ++i)
            writeNoise(percussionName(i));
    }
    static std::string bandName(const char* prefix, int band)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "%s%02d.wav", prefix, band);
        return name;
    }
    static std::string percussionName(int i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "CY%02d.wav", i);
        return name;
    }
    void writeKit(const std::string& instrument, const std::string& model, const std::string& adss,
                  const std::string& adsm) const
    {
        if (!adss.empty())
            dir.write("kits/" + instrument + "/" + model + ".adss", adss);
        if (!adsm.empty())
            dir.write("kits/" + instrument + "/" + model + ".adsm", adsm);
    }

    TempDir dir;
};

// Kit lines: a hidden row at a value ("Param <row − 17>: <v>").
inline std::string drumKitLine(int row, float v)
{
    char line[64];
    std::snprintf(line, sizeof(line), "Param %d: %.6f\n", row - DrumRow::kFirstHidden, static_cast<double>(v));
    return line;
}
// A kit with only the Kick on (K9 off) and the given rows.
inline std::string drumKickKit(std::initializer_list<std::pair<int, float>> rows = {})
{
    std::string text = drumKitLine(DrumRow::kKOn, 1.0f) + drumKitLine(DrumRow::kMK9On, 0.0f);
    for (const auto& [row, v] : rows)
        text += drumKitLine(row, v);
    return text;
}

// A kit with only Membrane 1 on (no partials, the longest hold and decay) and the given rows.
inline std::string drumMembraneKit(std::initializer_list<std::pair<int, float>> rows)
{
    std::string text = drumKitLine(DrumRow::kKOn, 0.0f) + drumKitLine(DrumRow::kMK9On, 0.0f) +
                       drumKitLine(DrumRow::kMKtOn, 1.0f) + drumKitLine(DrumRow::kMKtHarmLevel, 0.0f) +
                       drumKitLine(DrumRow::kMKtDecay, 1.0f) + drumKitLine(DrumRow::kMKtHold, 1.0f);
    for (const auto& [row, v] : rows)
        text += drumKitLine(row, v);
    return text;
}

// A kit with only Sample 1 on, held long, and the given rows (counted from MSm1On).
inline std::string drumSampleKit(std::initializer_list<std::pair<int, float>> rows)
{
    std::string text = drumKitLine(DrumRow::kKOn, 0.0f) + drumKitLine(DrumRow::kMK9On, 0.0f) +
                       drumKitLine(DrumRow::kMSm1On, 1.0f) + drumKitLine(DrumRow::kMSm1On + 7, 1.0f) +
                       drumKitLine(DrumRow::kMSm1On + 8, 1.0f) + drumKitLine(DrumRow::kMSm1On + 9, 1.0f);
    for (const auto& [row, v] : rows)
        text += drumKitLine(DrumRow::kMSm1On + row, v);
    return text;
}

struct DrumPatch {
    explicit DrumPatch(int block = 512, std::uint64_t blockBytes = SynthPatchDriver::kVoiceBlockBytes,
                       float rate = 48000.0f)
        : driver(SynthStream::Settings{rate, block}, folder.dir.str(), blockBytes)
    {
        Ysk::Z5M::RandomTesting::seedThisThread(7);
    }
    // A drum in the patch with the fixture folder sent (the noise files as written so far).
    Drum* add()
    {
        auto* d = dynamic_cast<Drum*>(driver.insert("DrumSynth"));
        driver.prepare();
        if (d != nullptr) {
            const std::string path = folder.kits();
            d->setData(Drum::kFolderId, path.c_str(), static_cast<std::int64_t>(path.size() + 1));
        }
        return d;
    }
    Drum* drum(int i = 0) { return dynamic_cast<Drum*>(driver.part(i)); }
    void set(int index, float v, int part = 0) { driver.setParameter(part, index, v); }
    // Loads instrument / model as an owner restoring them would (the stored macro values hold).
    void loadKit(int instrument, int model, int part = 0)
    {
        Drum* d = drum(part);
        d->setData(Drum::kRestoringId, nullptr, 0);
        set(DrumRow::kModel, Ysk::Z5M::DrumParameters::modelType(instrument)->fromStep(model), part);
        set(DrumRow::kInstrument, Ysk::Z5M::DrumParameters::instrumentType()->fromStep(instrument), part);
        d->idle();
        driver.block(driver.blockSize);
    }
    // A Kick/Eighty kit from text, loaded.
    void useKit(const std::string& adss, const std::string& adsm = {}, int part = 0)
    {
        folder.writeKit("Kick", "Eighty", adss, adsm);
        loadKit(0, 0, part);
    }
    void hit(int key = 36, int velocity = 127, int frame = 0) { driver.midi(0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity), frame); }
    void release(int key = 36, int frame = 0) { driver.midi(0x80, static_cast<std::uint8_t>(key), 0, frame); }
    void render(double seconds) { driver.render(static_cast<std::size_t>(seconds * driver.info.sampleRate)); }
    int voices(int part = 0)
    {
        int n = 0;
        for (Ysk::Z5M::Z5Voice* v = drum(part)->getVoices(); v != nullptr; v = v->nextOfOwner)
            ++n;
        return n;
    }
    Drum::Voice* firstVoice(int part = 0)
    {
        Ysk::Z5M::Z5Voice* v = drum(part)->getVoices();
        return v != nullptr ? Drum::VoiceState::of(v) : nullptr;
    }

    DrumFixtureFolder folder;
    SynthPatchDriver driver;
};

} // namespace Felu::Test
