#pragma once
// A small instrument for module tests: the engine's hub over a fake host, a uid
// registry renaming with "_", a project, and records of what modules ask of it.
// Create under ScopedManualTime to tick the host's timer by hand. UI thread.

#include "engine/content/VorProject.h"
#include "engine/content/VorProjectOwner.h"
#include "engine/host/PluginEvents.h"
#include "engine/model/IVorInstrument.h"
#include "engine/model/VorPlugin.h"
#include "framework/plugin/PluginDescription.h"
#include "framework/events/UidGenerator.h"
#include "tests/support/FakeHostQueues.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Felu::Test {

// The engine side of a project, with a description made from JSON text.
class TestProjectOwner : public VorProjectOwner {
public:
    explicit TestProjectOwner(const std::string& descriptionText = "{}") : description(descriptionText) {}

    Vudarar::PluginDescription* getPluginDescription() override { return &description; }
    Vudarar::Configuration* getConfiguration() override { return nullptr; }
    std::string getDataFolder() override { return std::string(); }
    Vudarar::HostRunnableQueue* getRunnableQueue() override { return nullptr; }
    picoevents::Event<std::string&>* getScriptEvaluationRequest() override { return nullptr; }

    Vudarar::JsonPluginDescription description;
};

// Wall time for generated uids that moves one second per reading and never sleeps,
// so uids made in a test are distinct without waiting. Installed for its scope.
class SteppingUidTime : public Vudarar::UidTimeSource {
public:
    static constexpr std::int64_t kStartSeconds = 1700000000;

    std::chrono::system_clock::time_point now() override
    {
        return std::chrono::system_clock::time_point(std::chrono::seconds(kStartSeconds + seconds.fetch_add(1)));
    }
    void sleepFor(std::chrono::milliseconds) override { seconds.fetch_add(1); }

private:
    std::atomic<std::int64_t> seconds { 0 };
};

class ScopedSteppingUidTime {
public:
    ScopedSteppingUidTime() { Vudarar::UidTimeSource::install(std::make_shared<SteppingUidTime>()); }
    ~ScopedSteppingUidTime() { Vudarar::UidTimeSource::install(nullptr); }
    ScopedSteppingUidTime(const ScopedSteppingUidTime&) = delete;
    ScopedSteppingUidTime& operator=(const ScopedSteppingUidTime&) = delete;
};

class TestInstrument : public IVorInstrument {
public:
    // The registry's rule for a taken uid: append "_".
    static std::string appendUnderscore(const std::string& uid, const std::map<std::string, Vudarar::InternalPlugin*>&)
    {
        return uid + "_";
    }

    // A project of `descriptionText` (its "overrideSettings" among others), or one without description.
    explicit TestInstrument(const std::string& descriptionText = std::string())
    {
        if (!descriptionText.empty())
            projectOwner = std::make_unique<TestProjectOwner>(descriptionText);
        project = std::make_unique<VorProject>(projectOwner.get());
    }

    PluginEvents* getEngineEvents() override { return &events; }
    UidRegistry* getUidRegistry() override { return &registry; }
    VorProject* getProject() override { return project.get(); }

    void registerPlugin(VorPlugin* module) override
    {
        ++registerCalls;
        if (std::find(registered.begin(), registered.end(), module) == registered.end())
            registered.push_back(module);
    }
    void unregisterPlugin(VorPlugin* module) override
    {
        registered.erase(std::remove(registered.begin(), registered.end(), module), registered.end());
    }
    bool isRegistered(const VorPlugin* module) const
    {
        return std::find(registered.begin(), registered.end(), module) != registered.end();
    }
    void notifyLayoutChanged() override { ++layoutNotifications; }
    VorPlugin* duplicateModule(VorPlugin* module) override
    {
        duplicated.push_back(module);
        return nullptr;
    }
    int incrementCopyCounter() override { return ++copyCounter; }

    // The first suspension takes the processing mutex, which a test's "audio"
    // thread holds around each block; the last resume gives it back.
    void suspendProcessing() override
    {
        ++suspendCalls;
        if (suspendDepth++ == 0)
            processingMutex.lock();
    }
    void resumeProcessing() override
    {
        if (--suspendDepth == 0)
            processingMutex.unlock();
    }

    const Vudarar::TuningScale* getTuningScale() override { return nullptr; }
    Vudarar::IBlockSizeBuffers* getScratchBuffers() override { return nullptr; }
    float** getCurrentOutputs() override { return nullptr; }
    void setLayerSoloed(IVorLayer*, bool) override {}
    void stopOtherLayersOfZone(IVorLayer*) override {}
    std::int32_t getBendUp() const override { return bendUp; }
    std::int32_t getBendDown() const override { return bendDown; }
    bool isRenderingOffline() const override { return renderingOffline; }

    // The registry entry of `uid`, or null.
    Vudarar::InternalPlugin* find(const std::string& uid) const
    {
        const auto found = registry.find(uid);
        return found ? *found : nullptr;
    }

    ScopedSteppingUidTime uidTime;
    FakeHostQueues host;
    PluginEvents events { &host };
    UidRegistry registry { &TestInstrument::appendUnderscore };
    std::unique_ptr<TestProjectOwner> projectOwner;
    std::unique_ptr<VorProject> project;
    std::mutex processingMutex;

    std::vector<VorPlugin*> registered;
    std::vector<VorPlugin*> duplicated;
    int registerCalls = 0;
    int copyCounter = 0;
    std::int32_t bendUp = kNeutralBendRange;
    std::int32_t bendDown = kNeutralBendRange;
    // What the instrument answers for an offline (faster than real time) render.
    bool renderingOffline = false;
    int layoutNotifications = 0;
    int suspendCalls = 0;
    int suspendDepth = 0;
};

} // namespace Felu::Test
