// The engine's timer run from inside a rebuild on the UI thread itself, as the message loop of a
// modal alert the rebuild shows runs it: the structure is recursive, so the tick's try of it
// succeeds there, and only the tick's own look at the rebuild keeps the latency refresh off the
// racks until the rebuild has ended. The host hears of the change once, after it.

#include "engine/model/IVorInstrument.h"
#include "engine/model/registry/SkippedModules.h"
#include "framework/platform/AlertService.h"
#include "tests/engine/host/LatencyFixture.h"
#include "tests/support/RecordingAlertSink.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Felu::Test {
namespace {

// A Maximizer at LookAhead 0.5 and a module of a kind nobody registers: the load builds the
// Maximizer and, at its end, still inside the load, names the other in an alert.
const std::string kSkippingRack =
    latencyState("", latencyMaximizer("maxA", "0.5") + R"(,{"path":"@NoSuchEffect","uid":"ghost"})");
constexpr const char* kSkippingPreset = "Skipping.mvcp";
constexpr VstInt32 kRebuiltDelay = kDescriptionDelay + kDelayAtHalf;
// Ticks a modal alert's loop runs while it shows: enough for any change to have held.
constexpr int kModalTicks = 2 * EngineVst::kLatencySettleTicks;

// An alert service whose alerts are modal: each runs `loop` (the message loop) before it answers.
class ModalLoopAlertSink : public RecordingAlertSink {
public:
    explicit ModalLoopAlertSink(std::function<void()> loop) : loop(std::move(loop)) {}
    int show(const Vudarar::AlertRequest& request) override
    {
        loop();
        return RecordingAlertSink::show(request);
    }

private:
    std::function<void()> loop;
};

// The rebuilds on the UI thread that show an alert: a host's state and a user preset loaded
// there, a state the host gave on another thread applied by the timer (whose alert's ticks are
// nested in the timer's own and run nothing), and a module added inside a suspension of
// processing that shows an alert before it resumes.
enum class Rebuild { HostState, EditorPreset, ParkedState, SuspendedEdit };
struct RebuildName {
    Rebuild rebuild;
    const char* name;
};
constexpr RebuildName kRebuilds[] = { { Rebuild::HostState, "host state" },
                                      { Rebuild::EditorPreset, "editor preset" },
                                      { Rebuild::ParkedState, "parked state" },
                                      { Rebuild::SuspendedEdit, "module added in a suspension" } };

class EngineTickInsideRebuildsConcurrency : public EngineLatency {
protected:
    // What the host had heard and been told when a modal alert's loop had run.
    struct InsideAlert {
        std::size_t ioChanges;
        VstInt32 reportedLatency;
        bool rebuilding;
    };

    EngineTickInsideRebuildsConcurrency()
    {
        userFolder.write(std::string("presets/") + kSkippingPreset, kSkippingRack);
        Vudarar::AlertService::install(modalAlerts);
    }
    ~EngineTickInsideRebuildsConcurrency() override { Vudarar::AlertService::install(nullptr); }

    void rebuild(EngineVst& opened, Rebuild way)
    {
        switch (way) {
        case Rebuild::HostState: {
            std::string copy = kSkippingRack;
            opened.setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false);
            break;
        }
        case Rebuild::EditorPreset:
            opened.getPluginEvents()->loadUserPresetRequested.fire(opened.getProject()->getUserExpansion(),
                                                                   kSkippingPreset);
            break;
        case Rebuild::ParkedState: {
            std::thread hostThread([&opened]() {
                std::string copy = kSkippingRack;
                opened.setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false);
            });
            hostThread.join();
            tick();
            break;
        }
        case Rebuild::SuspendedEdit: {
            VorInstrument* instrument = opened.getInstrument();
            const ScopedProcessingSuspension suspension(instrument);
            VorEffect* added = instrument->addEffect("@Z5Maximizer", "maxA");
            ASSERT_NE(added, nullptr);
            added->setParameter(kLookAheadIndex, kHalfLookAhead);
            Vudarar::AlertRequest alert;
            alert.title = SkippedModuleText::kAlertTitle;
            Vudarar::AlertService::get()->show(alert);
            break;
        }
        }
    }

    std::vector<InsideAlert> insideAlerts;
    const std::shared_ptr<ModalLoopAlertSink> modalAlerts = std::make_shared<ModalLoopAlertSink>([this]() {
        for (int i = 0; i < kModalTicks; ++i)
            tick();
        const VorInstrument* instrument = engine->getInstrument();
        insideAlerts.push_back({ ioChanges(), engine->getReportedLatency(),
                                 engine->isLoadingState() || instrument->getSuspendCount() != 0 });
    });
};

} // namespace

TEST_F(EngineTickInsideRebuildsConcurrency, TheHostHearsOfTheRebuiltDelayOnceTheRebuildHasEnded)
{
    for (const RebuildName& way : kRebuilds) {
        SCOPED_TRACE(way.name);
        EngineVst& opened = createAndOpen();
        ASSERT_EQ(opened.getReportedLatency(), kDescriptionDelay);
        tick();
        host.clear();
        modalAlerts->clear();
        insideAlerts.clear();

        rebuild(opened, way.rebuild);
        ASSERT_EQ(modalAlerts->count(), 1u);
        EXPECT_EQ(modalAlerts->requests()[0].title, SkippedModuleText::kAlertTitle);
        ASSERT_EQ(insideAlerts.size(), 1u);
        EXPECT_TRUE(insideAlerts[0].rebuilding);
        // Mid-way, the host was told nothing new and heard nothing.
        EXPECT_EQ(insideAlerts[0].reportedLatency, kDescriptionDelay);
        EXPECT_EQ(insideAlerts[0].ioChanges, 0u);

        // After it, the rebuilt delay is taken (a load's at once, an edit's once it has held) and
        // announced once.
        for (int i = 0; i < EngineVst::kLatencySettleTicks; ++i)
            tick();
        EXPECT_NE(opened.findPluginByUid("maxA"), nullptr);
        EXPECT_EQ(opened.getReportedLatency(), kRebuiltDelay);
        EXPECT_EQ(opened.computeLatency(), kRebuiltDelay);
        EXPECT_EQ(ioChanges(), 1u);
    }
}

} // namespace Felu::Test
