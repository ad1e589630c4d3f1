#pragma once
// A patch holding the plucked string with a content cache, and exciter samples made in memory
// and listed in that cache by name. Test thread.

#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/instruments/physicalmodel/PhysicalModel.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5SampleFixtures.h"

#include <cmath>
#include <memory>
#include <string>

namespace Felu::Test {

struct PluckPatch {
    static constexpr int kBurstFrames = 200;
    static constexpr int kHumpFrames = 40;

    explicit PluckPatch(float rate = 48000.0f, int block = 256)
    {
        SynthStream::Settings s;
        s.rate = rate;
        s.block = block;
        driver = std::make_unique<SynthPatchDriver>(s, folder.str());
        pluck = dynamic_cast<Ysk::Z5M::PhysicalModel*>(driver->insert("PhysicalModel"));
        driver->prepare();
    }
    // Lists an exciter (a soft pluck: a raised hump, then silence) under name; bits 16 or 32, or
    // another to be refused.
    void addExciter(const std::string& name, int bits = 16, int frames = kBurstFrames)
    {
        SamplePtr sample = makeZ5Sample(frames, 1, 48000.0f, bits == 32 ? 32 : 16, [&](int i, int) {
            const double v = i < kHumpFrames ? std::sin(M_PI * i / kHumpFrames) : 0.0;
            return bits == 32 ? v : v * 20000.0;
        });
        sample->bits = static_cast<std::int8_t>(bits);
        sample->setName(name.c_str());
        driver->patch.getContent()->adopt(sample.release(), true, false);
    }
    bool choose(const std::string& name)
    {
        return pluck->setData(Ysk::Z5M::PhysicalModel::kContent, name.c_str(),
                              static_cast<std::int64_t>(name.size() + 1));
    }
    void set(int index, float value) { driver->setParameter(0, index, value); }
    int voicesWithLines() const
    {
        int n = 0;
        for (Ysk::Z5M::Z5Voice* v = pluck->getVoices(); v != nullptr; v = v->nextOfOwner)
            n += Ysk::Z5M::PhysicalModel::VoiceState::of(v)->line != nullptr ? 1 : 0;
        return n;
    }

    TempDir folder;
    std::unique_ptr<SynthPatchDriver> driver;
    Ysk::Z5M::PhysicalModel* pluck = nullptr;
};

} // namespace Felu::Test
