/*
 * Checks what happens at the two ends of an instance's life: the analytics session it starts, the
 * effClose it sends, and the module it keeps loaded. The recorder installs a session observer, and
 * the fixture's effClose handler writes into the same event list, so one list shows the order of
 * closing and session end. The teardown tests clear that list after creation and then destroy the
 * instance, from the test thread or from a worker.
 */
#include "tests/shell/ShellFixture.h"
#include "tests/support/MessageLoopWorker.h"

#include <atomic>
#include <mutex>

using namespace Felu::Test;
using juce::MVCVSTPluginInstance;

namespace {

// What the recorder keeps of an analytics object.
struct RecordedAnalytics {
    // These are copies, because the owner is only passed by reference to the observer and is going
    // away when the session ends.
    juce::String wrapperType;
    juce::String productIdentifier;
    juce::String productName;
    juce::String productVersion;
    int buildType = -1;
};

// Records analytics objects starting and ending for the scope of a test.
class ScopedSessionRecorder {
public:
    ScopedSessionRecorder()
    {
        // The two handlers hold a plain pointer to this recorder. The destructor therefore takes
        // the observer out again before the lists are gone.
        auto observer = std::make_shared<Analytics::SessionObserver>();
        observer->started = [this](const Analytics::AnalyticsOwner& owner) { record("started", &owner); };
        observer->ended = [this](const Analytics::AnalyticsOwner& owner) { record("ended", &owner); };
        Analytics::setSessionObserver(observer);
    }
    ~ScopedSessionRecorder() { Analytics::setSessionObserver(nullptr); }

    // Owner details are stored only when an owner is given. The effClose handler gives none, so
    // infos can be shorter than events and the two must not be matched by index.
    void record(const std::string& what, const Analytics::AnalyticsOwner* owner = nullptr)
    {
        // Sessions may start and end on a thread other than the test's, as in the worker test, so
        // both lists grow under the lock.
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(what);
        if (owner != nullptr)
            infos.push_back({owner->getWrapperType(), owner->getProductIdentifier(), owner->getProductName(),
                             owner->getProductVersion(), owner->getBuildType()});
    }

    std::mutex mutex;
    std::vector<std::string> events; // shared with the effect's effClose handler
    std::vector<RecordedAnalytics> infos;
};

class MVCVSTInstanceLifetime : public ShellTest {
protected:
    // The handler is set up before a test can create an instance, so every close in these tests is
    // seen.
    MVCVSTInstanceLifetime()
    {
        fake.handle(effClose, [this](const FakeVstEffect::Call&) -> VstIntPtr {
            // Read at the moment of the close, because the count means nothing once the call is
            // over.
            insideCountAtClose = MVCVSTPluginInstance::insideVSTCallback;
            recorder.record("effClose");
            return 1;
        });
    }

    ScopedSessionRecorder recorder;
    // Starts at -1 so that "not closed yet" differs from a close at count 0.
    int insideCountAtClose = -1;
};

TEST_F(MVCVSTInstanceLifetime, StartsAnAnalyticsSessionWithTheProductIdentity)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);

    // Only the start has been recorded so far. The end of the session would add a second entry.
    ASSERT_EQ(recorder.infos.size(), 1u);
    const auto& info = recorder.infos[0];
    // No wrapper type was set before creation, so the default name appears. The next test sets
    // one.
    EXPECT_EQ(info.wrapperType, "Undefined");
    EXPECT_EQ(info.productIdentifier, "RUVO1");
    EXPECT_EQ(info.productName, "FELU Viruz");
    EXPECT_EQ(info.productVersion, "1.1.5");
    EXPECT_EQ(info.buildType, 3);

    const auto* analytics = instance->getAnalytics();
    ASSERT_NE(analytics, nullptr);
    EXPECT_FALSE(analytics->isEnabled()); // the test environment sets DO_NOT_TRACK
    EXPECT_TRUE(analytics->getIdentitySet().getAllProperties().size() == 0);
}

TEST_F(MVCVSTInstanceLifetime, NamesTheVst3WrapperWhenCreatedUnderIt)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    auto instance = create(fake);
    // The type is static state, put back straight after creation and ahead of the assertions,
    // since a failed one returns at once and would leave VST3 set for later tests.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);

    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->getAnalytics(), nullptr);
    EXPECT_EQ(instance->getAnalytics()->getWrapperType(), "VST3");
}

TEST_F(MVCVSTInstanceLifetime, ClosesTheEffectDirectlyOnceAndThenEndsTheSession)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    // Removes the start entry, so the list compared below holds the teardown alone.
    recorder.events.clear();

    instance.reset();

    // The order matters: the effect closes while its session still runs, and the session ends
    // after it.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"effClose", "ended"}));
    EXPECT_EQ(fake.count(effClose), 1u);
    EXPECT_EQ(insideCountAtClose, 0); // not through the locked dispatcher
    EXPECT_TRUE(juce::ModuleHandle::getActiveModules().isEmpty());
}

TEST_F(MVCVSTInstanceLifetime, SendsNoCloseToARecordWithoutTheMagic)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    // Without the magic the record no longer counts as an effect, so nothing may be sent to it.
    // The module must be let go all the same.
    fake.effect()->magic = 0;

    instance.reset();

    EXPECT_EQ(fake.count(effClose), 0u);
    EXPECT_TRUE(juce::ModuleHandle::getActiveModules().isEmpty());
}

// Run under ThreadSanitizer as well.
using MVCVSTInstanceLifetimeConcurrency = MVCVSTInstanceLifetime;

TEST_F(MVCVSTInstanceLifetimeConcurrency, DestroyingFromAWorkerClosesOnTheMessageThreadBeforeReturning)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    recorder.events.clear();

    // Written on the worker and read on the test thread.
    std::atomic<std::size_t> closesWhenReturned{0};
    // The test thread owns the message loop: it is served until the worker is done.
    const bool destroyed = runOnWorkerServingTheLoop([&] {
        instance.reset();
        // Counted on the worker as soon as the destruction returns. A value of 1 proves that it
        // waited for the close; had the close merely been queued, this would be 0.
        closesWhenReturned = fake.count(effClose);
    });

    ASSERT_TRUE(destroyed);
    EXPECT_EQ(closesWhenReturned, 1u);
    const auto closes = fake.callsOf(effClose);
    ASSERT_EQ(closes.size(), 1u);
    // The close ran on the test thread, which serves the message loop, although the worker asked
    // for the destruction.
    EXPECT_EQ(closes[0].thread, std::this_thread::get_id());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"effClose", "ended"}));
}

TEST_F(MVCVSTInstanceLifetime, KeepsItsModuleAliveUntilItCloses)
{
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(juce::ModuleHandle::getActiveModules().size(), 1);
    EXPECT_EQ(juce::ModuleHandle::getActiveModules()[0], instance->getModule());
    // The module is listed as active and still has a count of 1, so the list holds no reference.
    // The instance is the sole owner, and its end removes the module.
    EXPECT_EQ(instance->getModule()->getReferenceCount(), 1);

    instance.reset();
    EXPECT_TRUE(juce::ModuleHandle::getActiveModules().isEmpty());
}

} // namespace
