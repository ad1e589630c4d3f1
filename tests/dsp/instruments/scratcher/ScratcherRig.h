#pragma once
// A patch holding the turntable instrument with a content cache, samples made in memory and
// listed in that cache by name, and gesture texts written out for a test. Test thread.

#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/instruments/scratcher/Scratcher.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/Z5SampleFixtures.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

struct ScratchPatch {
    static constexpr float kRate = 48000.0f;
    static constexpr int kSineFrames = 96000; // two seconds

    explicit ScratchPatch(float rate = kRate, int block = 256, double tempo = 120.0)
    {
        SynthStream::Settings s;
        s.rate = rate;
        s.block = block;
        s.tempo = tempo;
        driver = std::make_unique<SynthPatchDriver>(s, folder.str());
        scratcher = dynamic_cast<Ysk::Z5M::Scratcher*>(driver->insert("Scratcher"));
        driver->prepare();
    }
    // Lists a sine of hz under name: 16-bit or float, mono or more channels (channel c at
    // (c + 1) × hz), at `rate`.
    void addSine(const std::string& name, double hz, int bits = 32, int channels = 1, float rate = kRate,
                 int frames = kSineFrames)
    {
        const double amplitude = bits == 32 ? 0.5 : 0.5 * 32767.0;
        SamplePtr sample = makeZ5Sample(frames, channels, rate, bits == 32 ? 32 : 16, [&](int i, int c) {
            return amplitude * std::sin(2.0 * M_PI * hz * (c + 1) * i / rate);
        });
        sample->bits = static_cast<std::int8_t>(bits);
        sample->setName(name.c_str());
        driver->patch.getContent()->adopt(sample.release(), true, false);
    }
    void adopt(SamplePtr sample, const std::string& name)
    {
        sample->setName(name.c_str());
        driver->patch.getContent()->adopt(sample.release(), true, false);
    }
    bool choose(const std::string& name)
    {
        return scratcher->setData(Ysk::Z5M::Scratcher::kContent, name.c_str(),
                                  static_cast<std::int64_t>(name.size() + 1));
    }
    static std::uint32_t motionId(int gesture)
    {
        return static_cast<std::uint32_t>(Ysk::Z5M::Scratcher::kFirstGestureId +
                                          Ysk::Z5M::Scratcher::kIdsPerGesture * gesture);
    }
    bool setText(std::uint32_t id, const std::string& text)
    {
        return scratcher->setData(id, text.c_str(), static_cast<std::int64_t>(text.size()));
    }
    std::string getText(std::uint32_t id)
    {
        std::int64_t size = 0;
        const char* text = static_cast<const char*>(scratcher->getData(id, &size));
        return text != nullptr ? std::string(text, static_cast<std::size_t>(size)) : std::string();
    }
    // A motion at a steady speed: `slope` beats of the sample per beat of the gesture, from 0 to
    // `beats`; and a fader open over it.
    bool setSteadyGesture(int gesture, float slope, float beats = 8.0f)
    {
        char motion[128];
        std::snprintf(motion, sizeof motion, "2\n0, 0, 0\n%.4f, %.4f, 0", beats, slope * beats);
        char fader[128];
        std::snprintf(fader, sizeof fader, "2\n0, 1, 0\n%.4f, 1, 0", beats);
        return setText(motionId(gesture), motion) && setText(motionId(gesture) + 1, fader);
    }
    void set(int index, float value) { driver->setParameter(0, index, value); }
    std::vector<float>& left() { return driver->out.left; }

    TempDir folder;
    std::unique_ptr<SynthPatchDriver> driver;
    Ysk::Z5M::Scratcher* scratcher = nullptr;
};

} // namespace Felu::Test
