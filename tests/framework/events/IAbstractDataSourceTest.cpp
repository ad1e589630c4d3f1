/*
 * Checks how an observer follows a data source through the source's two events. A list source with
 * a settable item count plays the data, and a recording observer turns each hook call into a line
 * of text, so one comparison covers which hook ran, with which number and in what order. The other
 * tests cover switching sources, a source destroyed before its pending timer call is due, and a
 * source destroyed before its observer.
 */
#include "framework/events/IAbstractDataSource.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Vudarar;
using Felu::Test::ScopedManualTime;

namespace {

class ListSource : public IAbstractDataSource {
public:
    int getNumItems() override { return items; }
    int items = 0;
};

class RecordingObserver : public IAbstractDataSource::Observer {
public:
    void contentChanged(int index) override { seen.push_back("content " + std::to_string(index)); }
    void listChanged(int numItems) override { seen.push_back("list " + std::to_string(numItems)); }
    std::vector<std::string> seen;
};

} // namespace

TEST(IAbstractDataSource, ObserverReceivesEachEventInItsOwnHook)
{
    ListSource source;
    RecordingObserver observer;
    observer.setSource(&source);
    source.contentChangedEvent.fire(2);
    source.listChangedEvent.fire(5);
    EXPECT_EQ(observer.seen, (std::vector<std::string> { "content 2", "list 5" }));
    EXPECT_EQ(observer.getSource(), &source);
}

TEST(IAbstractDataSource, SetSourceDropsTheOldSubscriptions)
{
    ListSource first;
    ListSource second;
    RecordingObserver observer;
    observer.setSource(&first);
    observer.setSource(&second);
    // A subscription left on the first source would let the fire below reach the observer as "list
    // 1".
    EXPECT_EQ(first.contentChangedEvent.getCallbackCount(), 0u);
    EXPECT_EQ(first.listChangedEvent.getCallbackCount(), 0u);
    first.listChangedEvent.fire(1);
    second.listChangedEvent.fire(2);
    EXPECT_EQ(observer.seen, (std::vector<std::string> { "list 2" }));
    observer.setSource(nullptr);
    EXPECT_EQ(second.listChangedEvent.getCallbackCount(), 0u);
    EXPECT_EQ(observer.getSource(), nullptr);
}

TEST(IAbstractDataSource, DestroyingASourceCancelsItsPendingCall)
{
    ScopedManualTime time;
    MainTimer timer;
    int calls = 0;
    auto source = std::make_unique<ListSource>();
    // With a delay of 0 the call is due by the tick below, so a count of 0 shows that destroying
    // the source cancelled it.
    source->pendingCall = timer.scheduleCall(
        [&](void*&) {
            ++calls;
            return true;
        },
        0);
    source.reset();
    time.advanceAndTick(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(timer.getNumCalls(), 0u);
}

TEST(IAbstractDataSourceSanitized, ObserverOutlivingItsSourceIsDetachedWithoutBeingTold)
{
    RecordingObserver observer;
    {
        ListSource source;
        observer.setSource(&source);
    }
    EXPECT_TRUE(observer.seen.empty());
    EXPECT_EQ(observer.getSource(), nullptr);
    // Detaching once more must not reach back into the destroyed source.
    observer.setSource(nullptr);
}
