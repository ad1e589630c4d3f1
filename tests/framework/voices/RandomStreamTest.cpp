#include "framework/voices/RandomStream.h"

#include "framework/voices/SharedRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Vudarar::InstanceRandom;
using Vudarar::RandomStream;
using Vudarar::SharedRandom;

namespace {

constexpr int kDraws = 8;

// `count` engine draws inside `stream`'s scope.
std::vector<float> drawIn(RandomStream& stream, SharedRandom& shared, int count = kDraws)
{
    RandomStream::Scope scope(stream);
    std::vector<float> draws;
    for (int i = 0; i < count; ++i)
        draws.push_back(shared.next());
    return draws;
}

} // namespace

// A stream's draws follow from its instance's seeds and its identity alone: draws of other
// streams or of the instance between its own change nothing, other identities draw otherwise,
// and the same identity in another instance draws alike.
TEST(RandomStream, DrawsDependOnTheIdentityAndTheInstanceAloneNotOnOtherDraws)
{
    SharedRandom shared;
    InstanceRandom first;
    InstanceRandom second;
    std::vector<float> alone;
    {
        InstanceRandom::Scope scope(first);
        RandomStream stream(RandomStream::identityOf("osc1"));
        for (int i = 0; i < kDraws; ++i)
            alone.push_back(drawIn(stream, shared, 1).front());
    }
    std::vector<float> interleaved;
    std::vector<float> other;
    {
        InstanceRandom::Scope scope(second);
        RandomStream stream(RandomStream::identityOf("osc1"));
        RandomStream neighbour(RandomStream::identityOf("osc2"));
        for (int i = 0; i < kDraws; ++i) {
            shared.next();
            other.push_back(drawIn(neighbour, shared, 1).front());
            interleaved.push_back(drawIn(stream, shared, 1).front());
        }
    }
    EXPECT_EQ(interleaved, alone);
    EXPECT_NE(other, alone);
    EXPECT_EQ(first.engineState, SharedRandom::kSeed) << "the instance's own state took no draw of the stream";
    EXPECT_EQ(shared.getState(), SharedRandom::kSeed) << "nor did the process state";
}

// Reset (prepared), the instance's streams draw their sequences again, nested ones too; a new
// identity starts another one at once.
TEST(RandomStream, SeedsItselfAgainWhenTheInstanceIsResetOrItsIdentityChanges)
{
    SharedRandom shared;
    InstanceRandom instance;
    InstanceRandom::Scope scope(instance);
    RandomStream stream(1);
    const std::vector<float> first = drawIn(stream, shared);
    EXPECT_NE(drawIn(stream, shared), first) << "the stream runs on between scopes";
    instance.reset();
    EXPECT_EQ(drawIn(stream, shared), first);
    stream.setIdentity(2);
    const std::vector<float> second = drawIn(stream, shared);
    EXPECT_NE(second, first);
    EXPECT_FALSE(stream.follow(instance)) << "already follows this generation";
    // A stream inside another follows that one: it seeds again when the outer one does.
    RandomStream outer(5);
    RandomStream inner(6);
    std::vector<float> innerFirst;
    {
        RandomStream::Scope opened(outer);
        innerFirst = drawIn(inner, shared);
    }
    instance.reset();
    {
        RandomStream::Scope opened(outer);
        EXPECT_EQ(drawIn(inner, shared), innerFirst);
    }
    EXPECT_EQ(InstanceRandom::current(), &instance);
}

// Outside any instance the scope opens nothing: draws stay the process-wide ones.
TEST(RandomStream, OutsideAnInstanceDrawsStayTheProcessWideOnes)
{
    SharedRandom shared;
    RandomStream stream(1);
    {
        RandomStream::Scope scope(stream);
        EXPECT_EQ(InstanceRandom::current(), nullptr);
        shared.next();
    }
    EXPECT_EQ(shared.getState(), SharedRandom::advance(SharedRandom::kSeed));
}

TEST(RandomStream, IdentitiesOfNamesAreStableAndMixingSpreadsEveryBit)
{
    EXPECT_EQ(RandomStream::identityOf("noise1"), RandomStream::identityOf("noise1"));
    EXPECT_NE(RandomStream::identityOf("noise1"), RandomStream::identityOf("noise2"));
    EXPECT_EQ(RandomStream::identityOf(""), 0xCBF29CE484222325ull);
    const std::uint64_t base = RandomStream::mix(7, 0);
    for (int bit = 0; bit < 64; ++bit) {
        const std::uint64_t flipped = base ^ RandomStream::mix(7, std::uint64_t { 1 } << bit);
        EXPECT_GT(__builtin_popcountll(flipped), 12) << "bit " << bit;
        EXPECT_LT(__builtin_popcountll(flipped), 52) << "bit " << bit;
    }
}
