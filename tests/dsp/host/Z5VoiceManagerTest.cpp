/*
 * Exercises the voice pool and its users together: a fixed set of voice blocks, the active list
 * over them, and the chain each user keeps of the voices it owns. Tests ask for voices through a
 * user attached to a RecordingVoiceRegistry, whose manager supplies them, and the manager hands
 * them back through the user's virtual callbacks. RecordingUser logs those callbacks, so a test
 * can tell which voice went and by which route. Levels are written straight into the voices
 * because level decides which voice is given up. The two search tests need no pool and link plain
 * voices by hand.
 */
#include "dsp/host/Z5VoiceManager.h"
#include "dsp/host/Z5VoiceUser.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/RecordingVoiceRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Felu::Test::RecordingVoiceRegistry;
using Ysk::Z5M::Z5DeclickPair;
using Ysk::Z5M::Z5Voice;
using Ysk::Z5M::Z5VoiceManager;
using Ysk::Z5M::Z5VoiceUser;

namespace {

// The zero-fill test reads from sizeof(Z5Voice) up to this size, so it has bytes to check only
// while a plain voice is smaller than a block.
constexpr std::uint64_t kBlockSize = 200;

// Records the manager's calls before doing what the base does.
class RecordingUser : public Z5VoiceUser {
public:
    void voiceEnded(Z5Voice* voice, Z5DeclickPair* declick) override
    {
        // Logged before the base call, so the entry does not depend on what the base does to the
        // voice. The pointers are later compared for identity.
        ended.push_back(voice);
        Z5VoiceUser::voiceEnded(voice, declick);
    }
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override
    {
        removed.push_back(voice);
        // The base call must stay: the tests expect the user's voice count and chain to shrink
        // after a removal.
        Z5VoiceUser::removeVoice(voice, declick);
    }
    void removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declick) override
    {
        removedWithEvents.push_back(voice);
        Z5VoiceUser::removeVoiceWithEvents(voice, declick);
    }

    std::vector<Z5Voice*> ended;
    std::vector<Z5Voice*> removed;
    std::vector<Z5Voice*> removedWithEvents;
};

// Walks from the newest voice onward, so a comparison with the result checks order as well as
// membership. A user without voices gives an empty vector.
std::vector<Z5Voice*> ownerChain(const Z5VoiceUser& user)
{
    std::vector<Z5Voice*> chain;
    for (Z5Voice* voice = user.getVoices(); voice != nullptr; voice = voice->nextOfOwner)
        chain.push_back(voice);
    return chain;
}

// Links voices into a chain through nextOfOwner or nextOfPatch, in the order given.
void linkChain(std::vector<Z5Voice>& voices, bool patchChain)
{
    // Written as i + 1 < size() because size() is unsigned and size() - 1 would wrap for an empty
    // vector. The links are addresses inside the vector, so it must not grow or move afterwards.
    // The last voice keeps its initial link, which ends the chain.
    for (std::size_t i = 0; i + 1 < voices.size(); ++i)
        (patchChain ? voices[i].nextOfPatch : voices[i].nextOfOwner) = &voices[i + 1];
}

// Lives outside the voices because they are gone when it is read. The test that uses it resets it
// first.
int destroyedVoices = 0;

// The extra floats make this type larger than Z5Voice, so its pool must be given
// sizeof(CountingVoice) as the block size.
struct CountingVoice : Z5Voice {
    ~CountingVoice() override { ++destroyedVoices; }
    float extra[8] = {};
};

} // namespace

TEST(Z5VoiceManager, AFullPoolHandsTheQuietestVoiceToTheNewUser)
{
    RecordingVoiceRegistry registry(kBlockSize, 4);
    RecordingUser first;
    RecordingUser second;
    first.attach(&registry);
    second.attach(&registry);
    // Four requests fill the pool of four, so the fifth can only be met by taking a voice from its
    // owner.
    Z5Voice* voices[4];
    for (Z5Voice*& voice : voices)
        voice = first.allocateVoice(0, nullptr);
    // Active list, newest first: voices[3], [2], [1], [0]; [2] and [1] tie at the lowest level.
    const float levels[] = { 0.5f, 0.2f, 0.2f, 0.9f };
    // Set after all four starts, since a start gives the voice kNewVoiceLevel. At the tie of 0.2
    // the voice nearer the head of the active list, voices[2], is the one expected to go.
    for (int i = 0; i < 4; ++i)
        voices[i]->level = levels[i];
    Z5Voice* taken = second.allocateVoice(0, nullptr);
    EXPECT_EQ(taken, voices[2]);
    // The loser hears of it through voiceEnded, not through a removal callback.
    ASSERT_EQ(first.ended.size(), 1u);
    EXPECT_EQ(first.ended[0], voices[2]);
    // The count stays at 4 because the same block changes hands: the first user drops to 3 voices
    // and the second rises to 1.
    EXPECT_EQ(registry.manager.getActiveCount(), 4);
    EXPECT_EQ(taken->level, Z5Voice::kNewVoiceLevel);
    EXPECT_EQ(taken->owner, &second);
    EXPECT_EQ(first.getVoiceCount(), 3);
    EXPECT_EQ(second.getVoiceCount(), 1);
    EXPECT_EQ(taken->priority, static_cast<float>(RecordingVoiceRegistry::kPriority + 1));
    EXPECT_EQ(taken->state, Z5Voice::kStarted);
}

TEST(Z5VoiceManager, BlocksAreAlignedZeroedAndIndexed)
{
    Z5VoiceManager manager(kBlockSize, 3);
    EXPECT_EQ(manager.getPolyphony(), 3);
    for (int i = 0; i < 3; ++i) {
        Z5Voice* voice = manager.getVoice(i);
        // Checked on all three blocks, because only the later ones show whether the distance
        // between blocks keeps the alignment.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(voice) % Z5VoiceManager::kBlockAlignment, 0u);
        EXPECT_EQ(voice->poolIndex, i);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(voice);
        for (std::uint64_t b = sizeof(Z5Voice); b < kBlockSize; ++b)
            ASSERT_EQ(bytes[b], 0) << b;
    }
    // Valid indices run from 0 to 2. The first index past the end answers null.
    EXPECT_EQ(manager.getVoice(3), nullptr);
}

TEST(Z5VoiceManager, CountsAndPolyphonyAreBounded)
{
    Z5VoiceManager small(kBlockSize, 16);
    // Polyphony cannot exceed the number of blocks, so a request for 100 is cut to 16.
    small.setPolyphony(100);
    EXPECT_EQ(small.getPolyphony(), 16);
    // The block count has its own ceiling, kMaxVoices, and the polyphony starts at the reduced
    // count.
    Z5VoiceManager large(kBlockSize, 100);
    EXPECT_EQ(large.getCount(), static_cast<std::uint64_t>(Z5VoiceManager::kMaxVoices));
    EXPECT_EQ(large.getPolyphony(), Z5VoiceManager::kMaxVoices);
    EXPECT_NE(large.getVoice(Z5VoiceManager::kMaxVoices - 1), nullptr);
}

TEST(Z5VoiceUser, AUserAtItsLimitRemovesItsOwnQuietestVoiceFirst)
{
    RecordingVoiceRegistry registry(kBlockSize, 8);
    RecordingUser user;
    user.attach(&registry);
    // The user's own limit of 2 is far below the pool's 8, so the removal that follows comes from
    // the limit and not from a full pool.
    user.setMaxVoices(2);
    Z5Voice* older = user.allocateVoice(1, nullptr);
    Z5Voice* newer = user.allocateVoice(1, nullptr);
    older->level = 0.1f;
    newer->level = 0.3f;
    // The removed voice's last output pair has to arrive in the declick pair: left 0.25 and right
    // -0.5.
    older->lastLeft = 0.25f;
    older->lastRight = -0.5f;
    Z5DeclickPair declick;
    Z5Voice* third = user.allocateVoice(1, &declick);
    ASSERT_EQ(user.removed.size(), 1u);
    EXPECT_EQ(user.removed[0], older);
    EXPECT_EQ(user.getVoiceCount(), 2);
    // Newest first, so the third voice stands ahead of the survivor. At 0.1 against 0.3 the older
    // voice was the one to go.
    EXPECT_EQ(ownerChain(user), (std::vector<Z5Voice*> { third, newer }));
    EXPECT_EQ(registry.manager.getActiveCount(), 2);
    EXPECT_FLOAT_EQ(declick.left, 0.25f);
    EXPECT_FLOAT_EQ(declick.right, -0.5f);
    EXPECT_EQ(registry.lastGroup, 1);

    // The same limit is hit again, but now the quietest voice, at 0.2 against 0.5, has events
    // pending, so it must leave through removeVoiceWithEvents.
    newer->hasEvents = true;
    third->level = 0.5f;
    newer->level = 0.2f;
    user.allocateVoice(0, nullptr);
    ASSERT_EQ(user.removedWithEvents.size(), 1u);
    EXPECT_EQ(user.removedWithEvents[0], newer);
}

TEST(Z5VoiceManager, FindQuietestInTheOwnerChain)
{
    std::vector<Z5Voice> voices(4);
    linkChain(voices, false);
    voices[0].level = 0.9f;
    for (std::size_t i = 1; i < voices.size(); ++i)
        voices[i].level = 0.1f; // quieter, but not sounding (state 0)
    // The head is the fallback. It comes back at 0.9 although its own state was left at the
    // default like the others, because no later voice qualifies.
    EXPECT_EQ(Z5VoiceManager::findQuietestVoice(&voices[0], false), &voices[0]);
    voices[1].state = voices[2].state = 1;
    voices[1].level = voices[2].level = 0.3f;
    // Between the two sounding voices at 0.3 the one further down the chain wins, the opposite of
    // the tie in the active list. voices[3] at 0.1 is still passed over because its state is 0.
    EXPECT_EQ(Z5VoiceManager::findQuietestVoice(&voices[0], false), &voices[2]);
    EXPECT_EQ(Z5VoiceManager::findQuietestVoice(nullptr, false), nullptr);
}

TEST(Z5VoiceManager, FindQuietestInThePatchChainWeighsOlderVoicesWithADecayingBias)
{
    std::vector<Z5Voice> voices(4);
    linkChain(voices, true);
    // The weights fit a bias added to each level after the head, starting at 1 and shrinking by a
    // factor of 0.9: 0.05 + 1, 0.05 + 0.9 and 0.2 + 0.81. By level alone voices[1] and voices[2]
    // would tie; the bias settles it for voices[2].
    const float levels[] = { 1.0f, 0.05f, 0.05f, 0.2f };
    for (std::size_t i = 0; i < voices.size(); ++i) {
        voices[i].level = levels[i];
        voices[i].state = 1;
    }
    // Weights 1.05, 0.95 and 1.01 against the head's 1.0.
    EXPECT_EQ(Z5VoiceManager::findQuietestVoice(&voices[0], true), &voices[2]);
}

TEST(Z5VoiceManager, FreeingAndStealing)
{
    RecordingVoiceRegistry registry(kBlockSize, 4);
    RecordingUser user;
    user.attach(&registry);
    Z5Voice* a = user.allocateVoice(0, nullptr);
    Z5Voice* b = user.allocateVoice(0, nullptr);
    Z5Voice* c = user.allocateVoice(0, nullptr);
    a->level = 0.1f;
    b->level = 0.2f;
    c->level = 0.3f;
    // Freeing the active head makes its successor the head.
    registry.manager.freeVoice(c);
    // Asserted because the next line reads through the head.
    ASSERT_NE(registry.manager.getActiveHead(), nullptr);
    EXPECT_EQ(registry.manager.getActiveHead()->voice, b);
    EXPECT_EQ(registry.manager.getActiveCount(), 2);
    registry.manager.freeVoice(c); // a second free changes nothing
    EXPECT_EQ(registry.manager.getActiveCount(), 2);

    // With true the owner is called through removeVoice, with false through voiceEnded. Here a
    // goes first, at 0.1 against 0.2.
    registry.manager.stealQuietest(true);
    ASSERT_EQ(user.removed.size(), 1u);
    EXPECT_EQ(user.removed[0], a);
    EXPECT_EQ(registry.manager.getActiveCount(), 1);

    registry.manager.stealQuietest(false);
    ASSERT_EQ(user.ended.size(), 1u);
    EXPECT_EQ(user.ended[0], b);
    EXPECT_EQ(registry.manager.getActiveCount(), 0);
    // A voice back in the pool must not keep pointing at its former user.
    EXPECT_EQ(b->owner, nullptr);
    registry.manager.stealQuietest(false); // nothing active
    EXPECT_EQ(registry.manager.getActiveCount(), 0);
}

TEST(Z5VoiceUser, MoveToFrontReleaseAllAndDestructionReturnVoices)
{
    // Declared outside the inner block so that it outlives the user, whose destructor still has to
    // hand voices back to it.
    RecordingVoiceRegistry registry(kBlockSize, 4);
    {
        RecordingUser user;
        user.attach(&registry);
        Z5Voice* a = user.allocateVoice(0, nullptr);
        Z5Voice* b = user.allocateVoice(0, nullptr);
        // New voices go to the front, so the chain was b, a before this call.
        user.moveToFront(a);
        EXPECT_EQ(ownerChain(user), (std::vector<Z5Voice*> { a, b }));
        user.releaseAll();
        EXPECT_EQ(user.getVoiceCount(), 0);
        EXPECT_EQ(registry.manager.getActiveCount(), 0);
        EXPECT_TRUE(registry.registered.empty());
        // These two are left unreleased on purpose: the destructor has to return them, which the
        // checks after the block confirm.
        user.allocateVoice(0, nullptr);
        user.allocateVoice(0, nullptr);
    }
    EXPECT_EQ(registry.manager.getActiveCount(), 0);
    EXPECT_TRUE(registry.registered.empty());
}

TEST(Z5VoiceUser, PolyphonyZeroAnswersNullAndChangesNothing)
{
    RecordingVoiceRegistry registry(kBlockSize, 4);
    // The user is attached as usual, so the null answer comes from the zero polyphony and not from
    // a missing registry.
    registry.manager.setPolyphony(0);
    RecordingUser user;
    user.attach(&registry);
    EXPECT_EQ(user.allocateVoice(0, nullptr), nullptr);
    EXPECT_EQ(user.getVoiceCount(), 0);
    EXPECT_EQ(user.getVoices(), nullptr);
    EXPECT_EQ(registry.manager.getActiveCount(), 0);
    EXPECT_TRUE(registry.registered.empty());
}

TEST(Z5VoiceManager, DerivedVoiceTypesAreDestroyedThroughTheirDestructor)
{
    destroyedVoices = 0;
    {
        // The manager builds its voices through this function, so each block holds a
        // CountingVoice. The cast in the next line shows it for the last block.
        Z5VoiceManager manager(sizeof(CountingVoice), 5, Z5VoiceManager::constructVoice<CountingVoice>);
        EXPECT_NE(dynamic_cast<CountingVoice*>(manager.getVoice(4)), nullptr);
    }
    // All five are destroyed, although none was ever started.
    EXPECT_EQ(destroyedVoices, 5);
}

TEST(Z5VoiceManager, StartingStealingAndFreeingVoicesAllocatesNothing)
{
    RecordingVoiceRegistry registry(kBlockSize, Z5VoiceManager::kMaxVoices);
    RecordingUser owner;
    RecordingUser thief;
    owner.attach(&registry);
    thief.attach(&registry);
    // The recorders push into these vectors when voices are stolen. Without the reserve, their
    // growth would be counted as allocations of the voice code.
    owner.ended.reserve(Z5VoiceManager::kMaxVoices);
    thief.ended.reserve(Z5VoiceManager::kMaxVoices);
    // Opened after the pool and the vectors are set up, so only starting, stealing and releasing
    // are counted.
    Felu::Test::CountingAllocator::Scope scope;
    for (int i = 0; i < Z5VoiceManager::kMaxVoices; ++i)
        owner.allocateVoice(0, nullptr)->level = 0.5f;
    // The pool is already full here, so these eight starts go through stealing.
    for (int i = 0; i < 8; ++i)
        thief.allocateVoice(0, nullptr);
    registry.manager.stealQuietest(false);
    owner.releaseAll();
    thief.releaseAll();
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(registry.manager.getActiveCount(), 0);
}
