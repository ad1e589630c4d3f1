#include "framework/threading/Executionner.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vudarar::destroyExecutionners;
using Vudarar::Executionner;

namespace {

std::vector<std::string>& deaths()
{
    static std::vector<std::string> log;
    return log;
}

template <char Name>
struct Service {
    ~Service() { deaths().push_back(std::string(1, Name)); }
};
using A = Service<'A'>;
using B = Service<'B'>;
using C = Service<'C'>;

// Creates another singleton while being destroyed.
struct Late {
    ~Late() { deaths().push_back("Late"); }
};
struct Creator {
    ~Creator()
    {
        deaths().push_back("Creator");
        Executionner<Late>::getInstance();
    }
};

class ExecutionnerTest : public Felu::Test::SingletonFixture {
protected:
    void SetUp() override { deaths().clear(); }
};

} // namespace

TEST_F(ExecutionnerTest, DestroysInReverseOrderOfCreationAndRecreatesAfterwards)
{
    A* a = Executionner<A>::getInstance();
    Executionner<B>::getInstance();
    Executionner<C>::getInstance();
    EXPECT_EQ(Executionner<A>::getInstance(), a);

    destroyExecutionners(nullptr);
    EXPECT_EQ(deaths(), (std::vector<std::string> { "C", "B", "A" }));
    EXPECT_EQ(Executionner<A>::getInstance(true), nullptr);
    EXPECT_NE(Executionner<A>::getInstance(), nullptr);
}

TEST_F(ExecutionnerTest, DestroysOnlyTheNamedInstance)
{
    Executionner<A>::getInstance();
    B* b = Executionner<B>::getInstance();
    Executionner<C>::getInstance();

    destroyExecutionners(b);
    EXPECT_EQ(deaths(), (std::vector<std::string> { "B" }));
    EXPECT_EQ(Executionner<B>::getInstance(true), nullptr);

    int unknown = 0;
    destroyExecutionners(&unknown);
    EXPECT_EQ(deaths().size(), 1u);

    destroyExecutionners(nullptr);
    EXPECT_EQ(deaths(), (std::vector<std::string> { "B", "C", "A" }));
}

TEST_F(ExecutionnerTest, ExistingOnlyNeverCreates)
{
    EXPECT_EQ(Executionner<A>::getInstance(true), nullptr);
    destroyExecutionners(nullptr);
    EXPECT_TRUE(deaths().empty());
}

TEST_F(ExecutionnerTest, ASingletonCreatedDuringTeardownIsDestroyedToo)
{
    Executionner<A>::getInstance();
    Executionner<Creator>::getInstance();
    destroyExecutionners(nullptr);
    EXPECT_EQ(deaths(), (std::vector<std::string> { "Creator", "Late", "A" }));
    EXPECT_EQ(Executionner<Late>::getInstance(true), nullptr);
}
