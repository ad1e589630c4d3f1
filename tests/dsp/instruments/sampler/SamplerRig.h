#pragma once
// A patch holding the sample player with a content cache, samples and a small sample map made
// in memory and listed in that cache by name, and access to the block's parameters and to the
// voices. Test thread.

#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/content/SampleMap.h"
#include "dsp/content/SampleZoneList.h"
#include "dsp/instruments/sampler/Sampler.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5SampleFixtures.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

// A map of zones over key ranges, each with its own sample (one reference per zone).
class TestSampleMap : public Ysk::Z5M::SampleMap {
public:
    explicit TestSampleMap(const char* name) : SampleMap(name, new std::uint8_t[1](), 1, nullptr) {}
    void addZone(Ysk::Z5M::Sample* sample, int lowKey, int highKey, int rootKey)
    {
        auto* zone = new Ysk::Z5M::SampleZone();
        sample->retain();
        zone->sample = sample;
        zone->lowKey = static_cast<std::int8_t>(lowKey);
        zone->highKey = static_cast<std::int8_t>(highKey);
        zone->rootKey = rootKey;
        zones.insert(zone);
    }
    Ysk::Z5M::SampleZone* getZone(int key, int velocity) override { return zones.getZone(key, velocity); }

private:
    Ysk::Z5M::SampleZoneList zones;
};

struct SamplerPatch {
    static constexpr double kTone = 500.0; // the fixture sine's own pitch
    static constexpr float kRate = 48000.0f;

    // Without a part when withPart is false (a patch that reads a state needs to be empty).
    explicit SamplerPatch(float rate = kRate, int block = 256, double tempo = 120.0, bool withPart = true)
    {
        SynthStream::Settings s;
        s.rate = rate;
        s.block = block;
        s.tempo = tempo;
        driver = std::make_unique<SynthPatchDriver>(s, folder.str());
        if (withPart)
            sampler = dynamic_cast<Ysk::Z5M::Sampler*>(driver->insert("Sampler"));
        driver->prepare();
    }

    Ysk::Z5M::content* cache() { return driver->patch.getContent(); }

    // A sine of `tone` Hz (amplitude 0.5) on every channel unless fill says otherwise; listed under name.
    template <typename Fill>
    Ysk::Z5M::Sample* addSample(const std::string& name, int frames, int channels, int bits, Fill&& fill,
                                int loopEnd = 0, int loopLength = 0, int rootKey = 60)
    {
        SamplePtr sample = makeZ5Sample(frames, channels, kRate, bits == 32 ? 32 : 16, fill);
        sample->bits = static_cast<std::int8_t>(bits);
        sample->loopEnd = loopEnd;
        sample->loopLength = loopLength;
        sample->rootKey = rootKey;
        sample->setName(name.c_str());
        Ysk::Z5M::Sample* raw = sample.release();
        cache()->adopt(raw, true, false);
        return raw;
    }
    Ysk::Z5M::Sample* addSine(const std::string& name, int frames = 96000, int channels = 1, int bits = 16,
                              double tone = kTone)
    {
        return addSample(name, frames, channels, bits, [&](int i, int) {
            const double v = 0.5 * std::sin(2.0 * M_PI * tone * i / kRate);
            return bits == 32 ? v : v * 32767.0;
        });
    }
    // Two zones: keys 0..59 from `low` (root 48), 60..127 from `high` (root 72).
    void addMap(const std::string& name, Ysk::Z5M::Sample* low, Ysk::Z5M::Sample* high)
    {
        auto* map = new TestSampleMap(name.c_str());
        map->addZone(low, 0, 59, 48);
        map->addZone(high, 60, 127, 72);
        cache()->adopt(map, true, false);
    }
    // A sine sample listed as "tone" and chosen; false when that failed.
    bool useTone()
    {
        addSine("tone");
        return choose("tone");
    }
    bool choose(const std::string& name)
    {
        return sampler->setData(Ysk::Z5M::Sampler::kContent, name.c_str(), static_cast<std::int64_t>(name.size() + 1));
    }
    // A parameter of the block, relative to its base, through the patch.
    void set(int rel, float value) { driver->setParameter(0, sampler->getBase() + rel, value); }
    void setRow(int row, int field, float value)
    {
        set(Ysk::Z5M::Z5Synth::kRows + row * Ysk::Z5M::ModMatrix::kFieldsPerRow + field, value);
    }
    // The normalised value of a step of a block parameter.
    float stepValue(int rel, int step)
    {
        return sampler->getParameterInfo(sampler->getBase() + rel)->type->fromStep(step);
    }
    std::vector<Ysk::Z5M::Z5Voice*> voices() const
    {
        std::vector<Ysk::Z5M::Z5Voice*> out;
        for (Ysk::Z5M::Z5Voice* v = sampler->getVoices(); v != nullptr; v = v->nextOfOwner)
            out.push_back(v);
        return out;
    }
    Ysk::Z5M::Sampler::Voice& state(Ysk::Z5M::Z5Voice* v) const { return *Ysk::Z5M::Sampler::VoiceState::of(v); }
    int sounding() const
    {
        int n = 0;
        for (Ysk::Z5M::Z5Voice* v = sampler->getVoices(); v != nullptr; v = v->nextOfOwner)
            n += v->state > 0 ? 1 : 0;
        return n;
    }

    TempDir folder;
    std::unique_ptr<SynthPatchDriver> driver;
    Ysk::Z5M::Sampler* sampler = nullptr;
};

} // namespace Felu::Test
