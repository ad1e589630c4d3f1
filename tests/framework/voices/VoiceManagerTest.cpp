/*
 * Follows pooled voices through a VoiceManager: started from the idle voices, rendered while
 * active, released by note-off, pedal, stop request or fade, and then given back to the pool.
 * TestVoice records the calls that reach it and renders a predictable ramp, and VoiceManagerRig
 * holds an owner with one manager of such voices. Later cases count allocations on the playing
 * path, and run two threads that reach the manager through a VoiceManagerLease while it is
 * replaced or its voices are told to stop.
 */
#include "framework/voices/VoiceManager.h"
#include "framework/voices/VoiceOwner.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Vudarar;

namespace {

struct NoteOffCall {
    int channel;
    int note;
    int velocity;
};

// A voice that adds a constant per channel and records what reaches it.
class TestVoice : public IVoiceWithFadeout {
public:
    explicit TestVoice(VoiceOwner* owner, int channels = 2) : IVoiceWithFadeout(owner), channels(channels)
    {
        // Reserved ahead so that recording a note-off does not allocate inside the test that
        // counts allocations.
        noteOffs.reserve(16);
    }

    int getNumChannels() const override { return channels; }

    // Adds to the outputs, so voices sum. The ramp counts from the start of the span, not of the
    // buffer: at level 1 the third frame rendered on channel 1 gets 2 * 3 = 6. Returning false
    // tells the manager that the voice has ended.
    bool render(float** inputs, float** outputs, int start, int length) override
    {
        ++renderCount;
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < length; ++i)
                outputs[c][start + i] += level * static_cast<float>(c + 1) * static_cast<float>(i + 1);
        }
        return alive;
    }

    void noteOff(int channel, int note, int velocity) override
    {
        noteOffs.push_back({ channel, note, velocity });
        // The base class keeps the gate and the release stamp, so the call has to be passed on or
        // the tests of both would fail.
        IVoiceWithFadeout::noteOff(channel, note, velocity);
    }

    void pitchBend(int channel, float value) override { lastBend = value; }
    void refresh() override { ++refreshCount; }
    void reset() override { ++resetCount; }
    void setParameter(int index, float value) override { lastParameter = { index, value }; }

    void onChildVoiceStarted(IVoice* child) override { started.push_back(child); }
    void onChildVoiceStopped(IVoice* child) override { stopped.push_back(child); }
    // The child is being deleted here, so its address is stored and nothing is read from it.
    void onChildVoiceDeleted(IVoice* child) override { deleted.push_back(child); }

    int channels;
    float level = 1.0f;
    bool alive = true;
    int renderCount = 0;
    int refreshCount = 0;
    int resetCount = 0;
    // Starts at -1 to mean that no bend has arrived, which the broadcast test relies on for the
    // voice on the other channel.
    float lastBend = -1.0f;
    std::pair<int, float> lastParameter { -1, 0.0f };
    std::vector<NoteOffCall> noteOffs;
    std::vector<IVoice*> started, stopped, deleted;
};

// A manager that records which voice its stealing policy was offered.
class StealRecordingManager : public VoiceManager<TestVoice> {
public:
    using VoiceManager<TestVoice>::VoiceManager;

    // Replaces the stealing policy with one that only takes notes, so no voice is stopped. The
    // list is searched during the call because the point is whether the new voice is already in it
    // at that moment; the flag stays set once it is true.
    void stealVoice(IVoice* newVoice) override
    {
        offered.push_back(newVoice);
        for (std::size_t i = 0; i < getNumActiveVoices(); ++i)
            offeredWasListed = offeredWasListed || getActiveVoice(i) == newVoice;
    }

    std::vector<IVoice*> offered;
    bool offeredWasListed = false;
};

// An owner with a manager of `poolSize` test voices.
struct VoiceManagerRig {
    explicit VoiceManagerRig(std::size_t poolSize, int outputs = 2, int voiceChannels = 2)
    {
        // The owner takes the manager over, while the manager gets the owner's address. The last
        // argument reaches the voices as their channel count, which the mono test depends on.
        owner.replaceVoiceManager(std::make_unique<VoiceManager<TestVoice>>(&owner, outputs, poolSize, voiceChannels));
    }

    // Takes no lease, so it suits tests where no other thread replaces the manager. It must not be
    // called while the owner has none.
    IVoiceManager& manager() { return *owner.peekVoiceManager(); }
    TestVoice* start(std::uint8_t note, std::uint8_t velocity = 100, std::uint8_t channel = 0,
                     IVoice* listener = nullptr)
    {
        // The cast holds because the pool contains only TestVoice objects. A null answer from a
        // used-up pool stays null.
        return static_cast<TestVoice*>(manager().startVoice(note, velocity, channel, listener));
    }

    VoiceOwner owner;
};

// Output buffers of two channels.
struct Buffers {
    explicit Buffers(int channels = 2, int frames = 8) : data(static_cast<std::size_t>(channels))
    {
        for (auto& channel : data)
            channel.assign(static_cast<std::size_t>(frames), 0.0f);
        // The pointers are taken once the channels have their final size, since resizing could
        // move the samples. A copy of this struct would still point at the samples of the first
        // one.
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float** outputs() { return pointers.data(); }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// Compares addresses only, so it can be asked about a voice that has gone back to the pool.
bool isListed(IVoiceManager& manager, IVoice* voice)
{
    for (std::size_t i = 0; i < manager.getNumActiveVoices(); ++i) {
        if (manager.getActiveVoice(i) == voice)
            return true;
    }
    return false;
}

} // namespace

TEST(VoiceManager, AllowsHalfItsPool)
{
    // Half is rounded down, so 3 gives 1, but a pool that has a voice at all allows at least one.
    // Only the empty pool gives 0.
    const std::pair<std::size_t, std::int32_t> cases[] = { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 16, 8 } };
    VoiceOwner owner;
    for (const auto& [poolSize, expected] : cases)
        EXPECT_EQ(VoiceManager<TestVoice>(&owner, 2, poolSize).getMaxVoices(), expected) << poolSize;
}

TEST(VoiceManager, AnswersNullWhenEveryPooledVoiceIsActive)
{
    VoiceManagerRig rig(4);
    // A pool of four allows two voices, yet four starts succeed: going over the limit calls the
    // stealing policy and does not refuse the note. Null comes only when no idle voice is left.
    for (std::uint8_t note = 60; note < 64; ++note)
        ASSERT_NE(rig.start(note), nullptr);
    EXPECT_EQ(rig.start(70), nullptr);
    EXPECT_EQ(rig.manager().getNumActiveVoices(), 4u);
    EXPECT_EQ(rig.manager().getNumIdleVoices(), 0u);
}

TEST(VoiceManager, OffersTheNewUnlistedVoiceToTheStealingPolicy)
{
    VoiceOwner owner;
    // Four pooled voices set the limit at two, so the first two starts offer nothing and the third
    // is the first to call the policy.
    owner.replaceVoiceManager(std::make_unique<StealRecordingManager>(&owner, 2, 4));
    auto& manager = static_cast<StealRecordingManager&>(*owner.peekVoiceManager());
    IVoice* first = manager.startVoice(60, 100, 0, nullptr);
    manager.startVoice(61, 100, 0, nullptr);
    EXPECT_TRUE(manager.offered.empty());
    IVoice* third = manager.startVoice(62, 100, 0, nullptr);
    ASSERT_EQ(manager.offered.size(), 1u);
    EXPECT_EQ(manager.offered[0], third);
    EXPECT_NE(manager.offered[0], first);
    // The voice joins the list after the policy has run, so a policy that looks for a victim among
    // the active voices cannot pick the new one.
    EXPECT_FALSE(manager.offeredWasListed);
    EXPECT_TRUE(isListed(manager, third));
}

TEST(VoiceManager, StartsWithoutVelocityAsAnAlreadyReleasedVoice)
{
    struct Case {
        std::uint8_t velocity;
        bool gate;
        int releaseVelocity;
    };
    // A velocity of 0 or with its top bit set starts the voice already released. With the top bit
    // set the release velocity is 256 minus the value: 255 gives 1 and 128 gives 128. The -1 in
    // the last column means that no note-off is expected.
    const Case cases[] = { { 0, false, 0 }, { 255, false, 1 }, { 128, false, 128 }, { 1, true, -1 }, { 127, true, -1 } };
    for (const auto& c : cases) {
        VoiceManagerRig rig(4);
        TestVoice* voice = rig.start(60, c.velocity, 3);
        ASSERT_NE(voice, nullptr);
        EXPECT_TRUE(isListed(rig.manager(), voice));
        EXPECT_EQ(voice->isGateOn(), c.gate) << int(c.velocity);
        if (c.releaseVelocity < 0) {
            EXPECT_TRUE(voice->noteOffs.empty());
        } else {
            ASSERT_EQ(voice->noteOffs.size(), 1u);
            EXPECT_EQ(voice->noteOffs[0].velocity, c.releaseVelocity);
            EXPECT_EQ(voice->noteOffs[0].channel, 3);
            EXPECT_NE(voice->getReleaseStamp(), 0u);
        }
    }
}

TEST(VoiceManager, StartsAndReleasesShareOneStampCounter)
{
    VoiceManagerRig rig(8);
    TestVoice* a = rig.start(60);
    EXPECT_EQ(a->getStartStamp(), 1u);
    TestVoice* b = rig.start(62);
    EXPECT_EQ(b->getStartStamp(), 2u);
    // The manager takes note, velocity and channel, while a voice takes channel, note and
    // velocity. All are integers, so a swap would compile.
    rig.manager().noteOff(60, 64, 0);
    EXPECT_EQ(a->getReleaseStamp(), 3u);
    TestVoice* c = rig.start(64);
    EXPECT_EQ(c->getStartStamp(), 4u);
    // A voice that has not been released keeps the release stamp 0.
    EXPECT_EQ(b->getReleaseStamp(), 0u);
}

TEST(VoiceManager, VoiceOfAnOwnerWithoutManagerTakesNoStamps)
{
    // Stamps come from the owner's manager. Without one they stay 0, while the gate still follows
    // the note-off.
    VoiceOwner owner;
    TestVoice voice(&owner);
    voice.start();
    voice.noteOn(0, 60, 100);
    voice.noteOff(0, 60, 0);
    EXPECT_EQ(voice.getStartStamp(), 0u);
    EXPECT_EQ(voice.getReleaseStamp(), 0u);
    EXPECT_FALSE(voice.isGateOn());
    // With no manager to return to, this must do nothing and leave no user counted on the owner.
    voice.releaseToManager();
    EXPECT_EQ(owner.getVoiceManagerUserCount(), 0u);
}

TEST(VoiceManager, SustainDefersTheNoteOffUntilThePedalGoesUp)
{
    VoiceManagerRig rig(4);
    TestVoice* voice = rig.start(60, 100, 2);
    rig.manager().setSustain(2, true);
    // The pedal is a state and not a count: after two presses a single release is enough.
    rig.manager().setSustain(2, true);
    rig.manager().noteOff(60, 0, 2);
    EXPECT_FALSE(voice->isGateOn());
    // The note-off had velocity 0 but is kept as 1, because a pending velocity of 0 means that
    // nothing is pending.
    EXPECT_EQ(voice->getPendingReleaseVelocity(), 1);
    EXPECT_TRUE(voice->noteOffs.empty());

    rig.manager().setSustain(2, false);
    ASSERT_EQ(voice->noteOffs.size(), 1u);
    EXPECT_EQ(voice->noteOffs[0].velocity, 1);
    EXPECT_EQ(voice->getPendingReleaseVelocity(), 0);
    // Nothing is pending any more, so a second pedal-up sends no further note-off.
    rig.manager().setSustain(2, false);
    EXPECT_EQ(voice->noteOffs.size(), 1u);
}

TEST(VoiceManager, SustainOnOneChannelLeavesTheOthersAlone)
{
    VoiceManagerRig rig(4);
    // Both voices play the same note, so only the channel can tell them apart.
    TestVoice* held = rig.start(60, 100, 0);
    TestVoice* free = rig.start(60, 100, 1);
    rig.manager().setSustain(0, true);
    rig.manager().noteOff(60, 40, 0);
    rig.manager().noteOff(60, 40, 1);
    EXPECT_TRUE(held->noteOffs.empty());
    EXPECT_EQ(held->getPendingReleaseVelocity(), 40);
    ASSERT_EQ(free->noteOffs.size(), 1u);
    EXPECT_FALSE(rig.manager().isSustainOn(1));
    // A channel number outside the range is answered with false.
    EXPECT_FALSE(rig.manager().isSustainOn(200));
}

TEST(VoiceManager, AReleasedNoteIsNotStampedAgainButSustainMarksItPending)
{
    VoiceManagerRig rig(4);
    TestVoice* voice = rig.start(60);
    rig.manager().noteOff(60, 10, 0);
    const std::uint32_t stamp = voice->getReleaseStamp();
    rig.manager().noteOff(60, 10, 0);
    // The repeated note-off does not reach the voice, so its stamp keeps the time of the first
    // release.
    EXPECT_EQ(voice->getReleaseStamp(), stamp);
    EXPECT_EQ(voice->noteOffs.size(), 1u);

    rig.manager().setSustain(0, true);
    // With the pedal down even a released voice is marked as pending. The pedal-up then sends it a
    // second note-off, which takes a newer stamp.
    rig.manager().noteOff(60, 20, 0);
    EXPECT_EQ(voice->getPendingReleaseVelocity(), 20);
    rig.manager().setSustain(0, false);
    EXPECT_EQ(voice->noteOffs.size(), 2u);
    EXPECT_GT(voice->getReleaseStamp(), stamp);
}

TEST(VoiceManager, AllNotesOffReachesEveryChannelOrOne)
{
    VoiceManagerRig rig(8);
    TestVoice* voices[] = { rig.start(60, 100, 0), rig.start(61, 100, 5), rig.start(62, 100, 15) };
    // The pedal is down on this channel, yet the note-offs below arrive at once and are not held
    // back.
    rig.manager().setSustain(5, true);
    rig.manager().allNotesOff(5);
    ASSERT_EQ(voices[1]->noteOffs.size(), 1u);
    EXPECT_EQ(voices[1]->noteOffs[0].channel, 5);
    EXPECT_EQ(voices[1]->noteOffs[0].velocity, 127);
    EXPECT_TRUE(voices[0]->noteOffs.empty());

    rig.manager().allNotesOff(IVoiceManager::kAllChannels);
    for (TestVoice* voice : voices) {
        const NoteOffCall& last = voice->noteOffs.back();
        // When all channels are meant, the voices get channel -1 in place of their own, together
        // with their own note.
        EXPECT_EQ(last.channel, -1);
        EXPECT_EQ(last.note, voice->getNote());
        EXPECT_EQ(last.velocity, 127);
    }
}

// The voices after it keep their order, which is the order their outputs are summed in: the sum
// rounds alike wherever the host's block cut lets the voice end.
TEST(VoiceManager, ReleasesAVoiceThatEndsAndKeepsTheOthersInTheirOrder)
{
    VoiceManagerRig rig(8);
    TestVoice listener(nullptr);
    TestVoice* ending = rig.start(60, 100, 0, &listener);
    TestVoice* second = rig.start(61);
    TestVoice* last = rig.start(62);
    // The voice is still rendered once more, and the false it returns ends it. A stop request, by
    // contrast, drops a voice before it renders.
    ending->alive = false;
    Buffers buffers;
    rig.manager().processReplacing(nullptr, buffers.outputs(), 0, 8);
    EXPECT_EQ(ending->renderCount, 1);
    EXPECT_EQ(second->renderCount, 1);
    EXPECT_EQ(last->renderCount, 1);
    EXPECT_EQ(rig.manager().getNumActiveVoices(), 2u);
    EXPECT_EQ(rig.manager().getActiveVoice(0), second);
    EXPECT_EQ(rig.manager().getActiveVoice(1), last);
    EXPECT_FALSE(isListed(rig.manager(), ending));
    ASSERT_EQ(listener.stopped.size(), 1u);
    EXPECT_EQ(listener.stopped[0], ending);
    // The listener is declared after the rig and destroyed before it. A pointer left in the voice
    // would be used when the pool deletes that voice.
    EXPECT_EQ(ending->getListener(), nullptr);
    EXPECT_EQ(rig.manager().getNumIdleVoices(), 6u);
}

TEST(VoiceManager, DropsAVoiceWithAStopRequestUnrendered)
{
    VoiceManagerRig rig(8);
    TestVoice* stopped = rig.start(60);
    TestVoice* kept = rig.start(61);
    stopped->requestStop();
    Buffers buffers;
    EXPECT_TRUE(rig.manager().processVoices(nullptr, buffers.outputs(), 0, 8));
    EXPECT_EQ(stopped->renderCount, 0);
    EXPECT_EQ(kept->renderCount, 1);
    EXPECT_FALSE(isListed(rig.manager(), stopped));

    // With false this only asks for the stop: the voice stays listed until the next pass drops it
    // unrendered. With true, as further down, the list is emptied within the call.
    rig.manager().stopAllVoices(false);
    EXPECT_EQ(rig.manager().getNumActiveVoices(), 1u);
    // No voice is left after this pass, hence the false.
    EXPECT_FALSE(rig.manager().processVoices(nullptr, buffers.outputs(), 0, 8));
    EXPECT_EQ(kept->renderCount, 1);

    rig.start(62);
    rig.manager().stopAllVoices(true);
    EXPECT_EQ(rig.manager().getNumActiveVoices(), 0u);
    EXPECT_EQ(rig.manager().getNumIdleVoices(), 8u);
}

TEST(VoiceManager, CopiesMonoVoicesIntoTheRemainingChannels)
{
    for (const int voiceChannels : { 1, 2 }) {
        VoiceManagerRig rig(4, 2, voiceChannels);
        rig.start(60);
        Buffers buffers(2, 8);
        // The 9 shows whether a frame was replaced, added to or left alone.
        std::fill(buffers.data[1].begin(), buffers.data[1].end(), 9.0f);
        rig.manager().processReplacing(nullptr, buffers.outputs(), 2, 4);
        for (int i = 0; i < 4; ++i) {
            const auto frame = static_cast<std::size_t>(2 + i);
            EXPECT_FLOAT_EQ(buffers.data[0][frame], static_cast<float>(i + 1));
            // A mono voice writes 1, 2, 3, 4 to the left and the manager copies it to the right. A
            // stereo voice fills the right itself with 2, 4, 6, 8, which a copy would overwrite.
            const float expectedRight = voiceChannels == 1 ? static_cast<float>(i + 1) : 2.0f * static_cast<float>(i + 1);
            EXPECT_FLOAT_EQ(buffers.data[1][frame], expectedRight) << voiceChannels;
        }
        // Frames outside the span are left alone.
        EXPECT_EQ(buffers.data[1][0], 9.0f);
        EXPECT_EQ(buffers.data[1][7], 9.0f);
    }
}

TEST(VoiceManager, CountsVoicesThatAreFadingOut)
{
    VoiceManagerRig rig(8);
    TestVoice* fading = rig.start(60);
    rig.start(61);
    fading->setFadeRate(TestVoice::kDefaultFadeStep);
    Buffers buffers;
    rig.manager().processVoices(nullptr, buffers.outputs(), 0, 8);
    EXPECT_EQ(rig.manager().getFadingVoiceCount(), 1u);
    fading->alive = false;
    rig.manager().processVoices(nullptr, buffers.outputs(), 0, 8);
    // The count belongs to the pass just made, in which the voice was still fading while it
    // rendered for the last time. It falls to 0 one pass later.
    EXPECT_EQ(rig.manager().getFadingVoiceCount(), 1u);
    rig.manager().processVoices(nullptr, buffers.outputs(), 0, 8);
    EXPECT_EQ(rig.manager().getFadingVoiceCount(), 0u);
}

TEST(VoiceManager, BroadcastsToActiveAndIdleVoices)
{
    VoiceManagerRig rig(4);
    TestVoice* a = rig.start(60, 100, 1);
    TestVoice* b = rig.start(61, 100, 2);
    // A bend goes to one channel, so the voice on channel 2 keeps its -1.
    rig.manager().pitchBend(1, 0.75f);
    EXPECT_EQ(a->lastBend, 0.75f);
    EXPECT_EQ(b->lastBend, -1.0f);
    rig.manager().setVoicesParameter(3, 0.5f);
    EXPECT_EQ(a->lastParameter, std::make_pair(3, 0.5f));
    rig.manager().resetVoices();
    EXPECT_EQ(b->resetCount, 1);
    rig.manager().refreshVoices();
    // Refresh reaches the whole pool, including the two voices that were never started.
    for (std::size_t i = 0; i < rig.manager().getPoolSize(); ++i)
        EXPECT_EQ(static_cast<TestVoice*>(rig.manager().getPooledVoice(i))->refreshCount, 1) << i;
    EXPECT_EQ(rig.manager().getPooledVoice(4), nullptr);
}

TEST(VoiceManager, ReleaseToManagerLeavesTheOwnersCurrentManager)
{
    VoiceManagerRig rig(4);
    TestVoice* voice = rig.start(60);
    TestVoice* other = rig.start(61);
    voice->releaseToManager();
    EXPECT_FALSE(isListed(rig.manager(), voice));
    EXPECT_TRUE(isListed(rig.manager(), other));
    EXPECT_EQ(rig.manager().getNumIdleVoices(), 3u);
    // Releasing a voice twice must not enter it among the idle ones twice, or two later notes
    // could get the same voice.
    voice->releaseToManager();
    EXPECT_EQ(rig.manager().getNumIdleVoices(), 3u);
    EXPECT_EQ(rig.owner.getVoiceManagerUserCount(), 0u);
    // The most recently released voice comes out first.
    EXPECT_EQ(rig.start(62), voice);
}

TEST(VoiceManager, RemovesFinishedVoices)
{
    VoiceManagerRig rig(4);
    TestVoice* finished = rig.start(60);
    TestVoice* playing = rig.start(61);
    // A rate of 0 finishes the voice at once instead of holding its gain.
    finished->setFadeRate(0.0f);
    EXPECT_TRUE(finished->isFinished());
    rig.manager().removeFinishedVoices();
    EXPECT_FALSE(isListed(rig.manager(), finished));
    EXPECT_EQ(rig.manager().getLastActiveVoice(), playing);
}

TEST(VoiceManagerSanitized, TellsTheListenerWhenAChildStartsStopsAndIsDeleted)
{
    // Declared outside the block so that it outlives the rig, whose destruction calls it back.
    TestVoice listener(nullptr);
    IVoice* child = nullptr;
    {
        VoiceManagerRig rig(2);
        child = rig.start(60, 100, 0, &listener);
        ASSERT_EQ(listener.started.size(), 1u);
        EXPECT_EQ(listener.started[0], child);
        EXPECT_EQ(child->getListener(), &listener);
        rig.manager().stopAllVoices(true);
        ASSERT_EQ(listener.stopped.size(), 1u);
        // Stopping detached the listener, so it is set again to have the deletion reported.
        child->setListener(&listener);
    }
    ASSERT_EQ(listener.deleted.size(), 1u);
    // The child no longer exists here, so its address is compared and not followed.
    EXPECT_EQ(listener.deleted[0], child);
}

TEST(VoiceWithFadeout, FadesBySquaredSteps)
{
    VoiceOwner owner;
    TestVoice voice(&owner);
    voice.start();
    voice.setFadeRate(TestVoice::kDefaultFadeStep);
    EXPECT_TRUE(voice.isFadingOut());
    // The gain is the square of a level that falls by 1/128 each call, so the first result is
    // about 0.984.
    EXPECT_NEAR(voice.nextFadeGain(), (127.0f / 128.0f) * (127.0f / 128.0f), 1e-6f);
    EXPECT_EQ(voice.nextFadeGain(), (126.0f / 128.0f) * (126.0f / 128.0f));
    int steps = 2;
    // The bound keeps a fade that never finishes from hanging the test.
    while (!voice.isFinished() && steps < 1000) {
        voice.nextFadeGain();
        ++steps;
    }
    // The level reaches 0 on call 128, and the voice counts as finished one call later.
    EXPECT_EQ(steps, 129);
    EXPECT_EQ(voice.getFadeGain(), 0.0f);

    // Starting again clears the finished fade, which a pooled voice needs for its next note.
    voice.start();
    EXPECT_FALSE(voice.isFinished());
    EXPECT_EQ(voice.getFadeGain(), 1.0f);
    voice.setFadeRate(0.0f);
    EXPECT_TRUE(voice.isFinished());
    EXPECT_EQ(voice.getFadeGain(), 0.0f);
}

TEST(VoiceWithFadeout, FadesInToExactlyOneAndStops)
{
    VoiceOwner owner;
    TestVoice voice(&owner);
    // Steps of 0.3 would run 0.3, 0.6, 0.9, 1.2, so the level has to be held at 1. Ten calls go
    // well past that point.
    voice.startFadeIn(0.3f);
    EXPECT_TRUE(voice.isFadingIn());
    float gain = 0.0f;
    for (int i = 0; i < 10; ++i)
        gain = voice.nextFadeGain();
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(voice.getFadeGain(), 1.0f);
    EXPECT_EQ(voice.getFadeStep(), 0.0f);
    voice.resetFadeout();
    EXPECT_EQ(voice.getFadeGain(), 1.0f);
}

TEST(VoiceManager, StartReleaseAndRenderDoNotAllocate)
{
    // The rig and the buffers are built before the scope opens, because building them allocates.
    VoiceManagerRig rig(16);
    Buffers buffers(2, 64);
    Felu::Test::CountingAllocator::Scope scope;
    for (int round = 0; round < 4; ++round) {
        // Eight notes are just the limit of a pool of sixteen.
        for (std::uint8_t note = 40; note < 48; ++note)
            rig.start(note, 100, 0);
        rig.manager().setSustain(0, true);
        // Note 41 goes through the pending path of the pedal, and the others are released
        // directly.
        rig.manager().noteOff(41, 0, 0);
        rig.manager().setSustain(0, false);
        for (std::uint8_t note = 40; note < 48; ++note)
            rig.manager().noteOff(note, 64, 0);
        rig.manager().processReplacing(nullptr, buffers.outputs(), 0, 64);
        // Gives the voices back, so the next round starts from a full pool again.
        rig.manager().stopAllVoices(true);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST(VoiceOwnerConcurrency, ReplacesTheManagerWhileTheAudioThreadUsesIt)
{
    constexpr int kReplacements = 200;
    constexpr std::size_t kPool = 8;
    VoiceOwner owner;
    owner.replaceVoiceManager(std::make_unique<VoiceManager<TestVoice>>(&owner, 2, kPool));
    std::atomic<bool> done { false };
    std::atomic<int> passes { 0 };

    std::thread audio([&] {
        Buffers buffers(2, 16);
        std::uint8_t note = 0;
        while (!done.load(std::memory_order_acquire)) {
            // Each pass takes its own lease: the manager may change between passes, but the one in
            // use must stay valid until the lease ends.
            VoiceManagerLease lease(&owner);
            // The owner has no manager for a moment in some rounds, and the lease is then empty.
            if (!lease)
                continue;
            IVoice* voice = lease->startVoice(note++ & 0x7F, 100, 0, nullptr);
            // The note has already been counted up here, so every other start is released at once.
            // The pool may also be used up, hence the null check.
            if (voice != nullptr && (note & 1) != 0)
                voice->releaseToManager();
            // Counting back two from the raised note gives the note of the pass before, so most
            // voices get their note-off one pass late.
            lease->noteOff(static_cast<std::uint8_t>((note - 2) & 0x7F), 0, 0);
            lease->processReplacing(nullptr, buffers.outputs(), 0, 16);
            passes.fetch_add(1, std::memory_order_relaxed);
        }
    });

    for (int i = 0; i < kReplacements; ++i) {
        owner.replaceVoiceManager(std::make_unique<VoiceManager<TestVoice>>(&owner, 2, kPool));
        // Takes the manager away in rounds 0, 50, 100 and 150. The last round, 199, leaves one in
        // place, which the wait below and the final check need.
        if (i % 50 == 0)
            owner.replaceVoiceManager(nullptr);
    }
    // All replacements may be over before the other thread gets going, so this waits until it has
    // really made some passes.
    while (passes.load(std::memory_order_relaxed) < 10)
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(owner.getVoiceManagerUserCount(), 0u);
    EXPECT_NE(owner.peekVoiceManager(), nullptr);
}

TEST(VoiceManagerConcurrency, ADeferredStopFromAnotherThreadIsSeenByTheRenderPass)
{
    VoiceManagerRig rig(16);
    std::atomic<bool> done { false };
    std::thread ui([&] {
        while (!done.load(std::memory_order_acquire)) {
            VoiceManagerLease lease(&rig.owner);
            // The deferred form only leaves requests on the voices. Changing the list is left to
            // the render pass on the other thread.
            if (lease)
                lease->stopAllVoices(false);
        }
    });
    Buffers buffers(2, 16);
    for (int round = 0; round < 2000; ++round) {
        VoiceManagerLease lease(&rig.owner);
        // The result is ignored, since the pool may be used up when no stop request has come for a
        // while.
        lease->startVoice(static_cast<std::uint8_t>(round & 0x7F), 100, 0, nullptr);
        lease->processReplacing(nullptr, buffers.outputs(), 0, 16);
    }
    done.store(true, std::memory_order_release);
    ui.join();
    // Catches voices started after the other thread's last request; the pass that follows then has
    // to empty the list.
    rig.manager().stopAllVoices(false);
    rig.manager().processVoices(nullptr, buffers.outputs(), 0, 16);
    EXPECT_EQ(rig.manager().getNumActiveVoices(), 0u);
}
