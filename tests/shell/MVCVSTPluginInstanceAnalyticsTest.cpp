/*
 * Checks how usage analytics follow the life of a hosted processor. An override installed before
 * creation gives new processors test settings and a recording HTTP session. Events queue up from
 * construction on, reporting starts at the first prepareToPlay, and destroying the processor ends
 * the session. Because posting happens on other threads, tests wait for the recorder, and the
 * fixture waits for those threads at the end.
 */
#include "tests/analytics/AnalyticsTestKit.h"
#include "tests/shell/ShellFixture.h"

#include <stdexcept>

using namespace Felu::Test;

namespace {

// Analytics on for the processors the test creates, posting to a recording session.
class ScopedAnalyticsOverride {
public:
    // Has to be constructed before the processor, since the settings and dependencies are picked
    // up at creation. Declared first, it is also destroyed last.
    explicit ScopedAnalyticsOverride(Analytics::Dependencies dependencies)
    {
        auto override = std::make_shared<Analytics::CreationOverride>();
        override->settings = analyticsTestSettings("http://127.0.0.1:9/capture/");
        override->dependencies = std::move(dependencies);
        Analytics::setCreationOverride(override);
    }
    // Clears the override so that it does not reach processors created by later tests.
    ~ScopedAnalyticsOverride() { Analytics::setCreationOverride(nullptr); }
};

class MVCVSTInstanceAnalytics : public ShellTest {
protected:
    // Runs after the test body's locals are gone but while the recorder member still exists, so
    // threads that are still posting have something to post to.
    ~MVCVSTInstanceAnalytics() override { EXPECT_TRUE(waitForReportingThreadsToEnd()); }

    std::shared_ptr<RecordingHttpSession> recorder = std::make_shared<RecordingHttpSession>();
};

TEST_F(MVCVSTInstanceAnalytics, AProcessorWhoseAnalyticsFailRunsWithoutThem)
{
    auto dependencies = analyticsTestDependencies();
    // Fails at the point where the session is made, so analytics cannot start for this processor.
    dependencies.makeHttpSession = []() -> std::shared_ptr<Analytics::HttpSession> {
        throw std::runtime_error("no network stack");
    };
    ScopedAnalyticsOverride analyticsOn(dependencies);

    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getAnalytics(), nullptr);
    EXPECT_GE(logger.indexOf("Usage analytics could not start: no network stack"), 0)
        << logger.lines().joinIntoString("\n");

    instance->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    instance->processBlock(buffer, midi);
    // Losing analytics must not affect audio: the block still reaches the effect.
    EXPECT_EQ(fake.processCalls().size(), 1u);
}

TEST_F(MVCVSTInstanceAnalytics, ReportingStartsAtTheFirstPrepareNotAtConstruction)
{
    ScopedAnalyticsOverride analyticsOn(analyticsTestDependencies(recorder));
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->getAnalytics(), nullptr);
    auto* session = instance->getAnalytics()->getReportingSession();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->hasStarted());
    // Three events are waiting although nothing has been sent, so construction queues them and
    // prepareToPlay releases them.
    EXPECT_EQ(session->queuedCount(), 3u);

    instance->prepareToPlay(44100.0, 512);
    EXPECT_TRUE(session->hasStarted());
    // Posting happens on another thread, so the test waits for the three bodies before it ends the
    // session.
    ASSERT_TRUE(recorder->waitForBodies(3));
    instance.reset();
    // Read after the instance is destroyed, because its destruction adds the closing event.
    EXPECT_EQ(analyticsEventNames(recorder->posted()).back(), "session.ended");
}

TEST_F(MVCVSTInstanceAnalytics, AProcessorOnlyScannedSendsNothing)
{
    ScopedAnalyticsOverride analyticsOn(analyticsTestDependencies(recorder));
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    instance.reset();
    EXPECT_TRUE(recorder->posted().empty());
}

TEST_F(MVCVSTInstanceAnalytics, AnEditorMadeOnlyToProbeStartsNothing)
{
    ScopedAnalyticsOverride analyticsOn(analyticsTestDependencies(recorder));
    fake.setFlags(effFlagsCanReplacing | effFlagsHasEditor);
    auto instance = create(fake);
    ASSERT_NE(instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditor());
    EXPECT_NE(editor, nullptr);
    EXPECT_FALSE(instance->getAnalytics()->getReportingSession()->hasStarted());
    // The editor belongs to the processor, so it has to be deleted first.
    editor.reset();
    instance.reset();
    EXPECT_TRUE(recorder->posted().empty());
}

} // namespace
