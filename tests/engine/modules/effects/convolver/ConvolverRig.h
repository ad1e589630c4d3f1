#pragma once
// The convolver over a test instrument whose host timer the test ticks by hand, with a content
// tree in a temporary folder and impulses served from memory. Shared by the convolver suites;
// the test thread plays the UI thread (and the audio thread unless a test starts its own).

#include "engine/content/VorProject.h"
#include "engine/model/registry/PluginFactories.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/effects/convolver/ConvolverEffect.h"
#include "framework/threading/Executionner.h"
#include "framework/voices/VoiceManager.h"
#include "tests/support/ContentFixtures.h"
#include "tests/support/EffectRig.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryImpulseSource.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstrument.h"
#include "tests/support/TestModules.h"

#include <picojson.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Felu::Test {

// The calls a rack and a script make on one effect, over a test instrument whose host timer
// the test ticks by hand (create under ScopedManualTime). The test thread plays UI and audio.
using TimedEffectRig = BasicEffectRig<TestInstrument>;

inline constexpr const char* kRoom = "impulses/Room.mvcs";
inline constexpr const char* kBig = "impulses/Halls/Big.mvcs";

inline std::string convolverContentDescription(const std::string& id)
{
    return "{\"expansionID\":\"" + id + "\",\"name\":\"" + id + "\",\"masterKey\":0}";
}

class ConvolverRig : public SingletonFixture {
protected:
    // `files` below "content/"; the module is created after the expansion is known.
    void makeModule(const std::vector<ContentFile>& files = { { "impulses/Halls/Big.mvcs", "{}" },
                                                              { "impulses/Room.mvcs", "{}" },
                                                              { "impulses/notes.txt", "x" } })
    {
        auto all = files;
        all.push_back({ "contentDescription.json", convolverContentDescription("convolver") });
        writeFolderTree(dir / "content", all);
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
        rig.instrument.getProject()->addExpansion((dir / "content").string(), std::string());
        rig.effect.reset(dynamic_cast<VorEffect*>(
            Vudarar::GlobalFactory<VorEffect>::getInstance().create(Vor::ConvolverEffect::kTag, &rig.instrument, "conv")));
        source = std::make_shared<MemoryImpulseSource>();
        MemoryImpulse unit;
        unit.left = { 1.0f };
        source->add(kRoom, unit);
        MemoryImpulse stereo;
        stereo.left = { 1.0f, 0.0f, 0.0f, 0.0f };
        stereo.right = { 0.0f, 0.0f, 0.5f, 0.0f };
        source->add(kBig, stereo);
        conv().setImpulseSource(source);
        // Peak normalisation keeps a unit impulse at gain 1.
        rig.setSettings("{\"rmsNormalization\":false}");
    }

    Vor::ConvolverEffect& conv() { return *static_cast<Vor::ConvolverEffect*>(rig.effect.get()); }
    std::string display(int index, float value) { return conv().getParameterDisplay(index, value); }
    void tick(int ms) { time.advanceAndTick(std::chrono::milliseconds(ms)); }

    Vudarar::IVoice* pooledVoice(std::size_t index = 0)
    {
        Vudarar::VoiceManagerLease lease(rig.effect.get());
        return lease ? lease->getPooledVoice(index) : nullptr;
    }
    std::string engineName()
    {
        auto* voice = dynamic_cast<Vor::ConvolverEffect::VoiceWithChangeableImpulse*>(pooledVoice());
        return voice != nullptr ? voice->getEngineName() : std::string();
    }

    // Settings, voice manager rebuilt, started at the global level.
    void startWith(const std::string& settingsJson, int level = VorPlugin::kGlobalLevel)
    {
        rig.setSettings(settingsJson);
        rig.effect->assignProcessingLevel(level);
        rig.effect->recreateVoiceManager();
        rig.start(level);
    }

    StereoSignal render(std::vector<float> left, std::vector<float> right)
    {
        float* channels[2] = { left.data(), right.data() };
        rig.render(channels, static_cast<int>(left.size()));
        return { left, right };
    }

    ScopedManualTime time;
    ScopedUiThread uiThread;
    TempDir dir;
    TimedEffectRig rig;
    std::shared_ptr<MemoryImpulseSource> source;
};

} // namespace Felu::Test
