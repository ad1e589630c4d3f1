#pragma once
// A tonewheel table written as a file (one sine per partial at the pitch of its wheel), and a
// patch holding the organ with a content cache over the folder. Test thread.

#include "dsp/instruments/organ/TonewheelOrgan.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

struct OrganWheelFile {
    static constexpr int kFrames = 4410; // 0.1 s at the reference rate: whole cycles every 10 Hz
    static constexpr double kAmplitude = 20000.0;

    // The bytes of a table at rate × 44100 Hz; lengthOverride / offsetOverride bend class 0.
    static std::string bytes(double rateRelative = 1.0, std::int64_t lengthOverride = -1,
                             std::int64_t offsetOverride = -1)
    {
        using Organ = Ysk::Z5M::TonewheelOrgan;
        const std::uint32_t header = Organ::kHeaderWords * 2;
        const std::uint32_t length = kFrames * Organ::kPartials;
        std::vector<std::uint32_t> words(Organ::kHeaderWords, 0);
        const float logRate = static_cast<float>(std::log(rateRelative));
        std::memcpy(&words[Organ::kLogRateWord], &logRate, sizeof logRate);
        std::vector<std::int16_t> values(header + static_cast<std::size_t>(length) * Organ::kPitchClasses, 0);
        for (int k = 0; k < Organ::kPitchClasses; ++k) {
            const std::uint32_t offset = header + length * static_cast<std::uint32_t>(k);
            words[Organ::kOffsetWord + k] = offset;
            words[Organ::kLengthWord + k] = length;
            for (int j = 0; j < Organ::kPartials; ++j) {
                const int note = 12 * (j + Organ::kLowestWheelOctave) + k;
                const double hz = 440.0 * std::exp2((note - 69) / 12.0);
                const double cycles = std::max(1.0, std::round(hz * kFrames / 44100.0));
                for (int i = 0; i < kFrames; ++i)
                    values[offset + static_cast<std::size_t>(i) * Organ::kPartials + j] = static_cast<std::int16_t>(
                        std::lround(kAmplitude * std::sin(2.0 * M_PI * cycles * i / kFrames)));
            }
        }
        if (lengthOverride >= 0)
            words[Organ::kLengthWord] = static_cast<std::uint32_t>(lengthOverride);
        if (offsetOverride >= 0)
            words[Organ::kOffsetWord] = static_cast<std::uint32_t>(offsetOverride);
        std::memcpy(values.data(), words.data(), words.size() * sizeof(std::uint32_t));
        return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(std::int16_t));
    }
};

struct OrganPatch {
    explicit OrganPatch(float rate = 48000.0f, int block = 256)
    {
        SynthStream::Settings s;
        s.rate = rate;
        s.block = block;
        driver = std::make_unique<SynthPatchDriver>(s, folder.str());
        organ = dynamic_cast<Ysk::Z5M::TonewheelOrgan*>(driver->insert("TonewheelOrgan"));
        driver->prepare();
    }
    // Writes the table and hands its name to the organ.
    bool load(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.write(name, bytes).string();
        return organ->setData(Ysk::Z5M::TonewheelOrgan::kContentIndex, path.c_str(),
                              static_cast<std::int64_t>(path.size() + 1));
    }
    std::string pathOf(const std::string& name) const { return (folder / name).string(); }
    void set(int index, float value) { driver->setParameter(0, index, value); }
    // One block straight into the organ: the flags it leaves.
    std::uint64_t direct(std::vector<float>& left, std::vector<float>& right)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        float* out[2] = {left.data(), right.data()};
        std::uint64_t flags = Ysk::Z5M::ProcessFlags::kOutputSilent;
        organ->process(nullptr, out, static_cast<std::int64_t>(left.size()), &flags, 0);
        return flags;
    }

    TempDir folder;
    std::unique_ptr<SynthPatchDriver> driver;
    Ysk::Z5M::TonewheelOrgan* organ = nullptr;
};

} // namespace Felu::Test
