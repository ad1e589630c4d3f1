/*
 * Checks how the analytics identity is read from a JUCE property set, created when absent and
 * written back. The storage does this work in its constructor, so each test fills the set first
 * and then builds the storage over it. The distinct id is the user id when one is stored and the
 * opaque id otherwise.
 */
#include "analytics/UserIdentity.h"

#include <gtest/gtest.h>

using Analytics::PostHog::UserIdentityStorage;

namespace {

// The keys are spelled out here, so a renamed key, which would lose identities already stored,
// fails these tests.
constexpr const char* kIdentityOpaque = "AnalyticsSettings.PostHog.opaqueId";
constexpr const char* kIdentityUser = "AnalyticsSettings.PostHog.userId";
constexpr const char* kIdentityEmail = "AnalyticsSettings.PostHog.userEmail";

// Accepts 36 characters with dashes at 8, 13, 18 and 23 and lower-case hexadecimal digits
// elsewhere; capitals are refused.
bool looksLikeAnId(const juce::String& id)
{
    if (id.length() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const auto c = id[i];
        // The condition is true for a wrong character: at a dash position anything but a dash,
        // elsewhere anything outside the digit list.
        if (dash ? c != '-' : ! juce::String("0123456789abcdef").containsChar(c))
            return false;
    }
    return id[14] == '4'; // version 4
}

TEST(UserIdentity, AnEmptySetGetsANewOpaqueIdWrittenBack)
{
    juce::PropertySet set(false);
    UserIdentityStorage storage(set);
    EXPECT_TRUE(looksLikeAnId(storage.getOpaqueId())) << storage.getOpaqueId();
    EXPECT_EQ(set.getValue(kIdentityOpaque), storage.getOpaqueId());
    EXPECT_EQ(storage.getUserId(), "");
    EXPECT_EQ(storage.getUserEmail(), "");
    // Only the opaque id is written; the empty user id and email add no keys.
    EXPECT_EQ(set.getAllProperties().size(), 1);
    EXPECT_EQ(storage.getDistinctId(), storage.getOpaqueId());
}

TEST(UserIdentity, AFullSetIsTakenAsItIs)
{
    juce::PropertySet set(false);
    set.setValue(kIdentityOpaque, "opaque");
    set.setValue(kIdentityUser, "user");
    set.setValue(kIdentityEmail, "user@example.com");
    const auto before = set.getAllProperties();

    UserIdentityStorage storage(set);
    EXPECT_EQ(storage.getOpaqueId(), "opaque");
    EXPECT_EQ(storage.getUserId(), "user");
    EXPECT_EQ(storage.getUserEmail(), "user@example.com");
    EXPECT_EQ(storage.getDistinctId(), "user");
    // Loading a complete identity must leave the stored values untouched.
    EXPECT_EQ(set.getAllProperties(), before);
}

TEST(UserIdentity, AnEmptyStoredIdIsReplacedButNotWrittenBack)
{
    juce::PropertySet set(false);
    // The key exists but holds nothing. Write-back happens only when the key is absent, so each
    // storage makes its own id, the two differ, and the set keeps its empty value.
    set.setValue(kIdentityOpaque, "");
    UserIdentityStorage first(set);
    UserIdentityStorage second(set);
    EXPECT_TRUE(looksLikeAnId(first.getOpaqueId()));
    EXPECT_NE(first.getOpaqueId(), second.getOpaqueId());
    EXPECT_EQ(set.getValue(kIdentityOpaque), "");
}

TEST(UserIdentity, ResetWritesANewAnonymousIdentity)
{
    juce::PropertySet set(false);
    set.setValue(kIdentityOpaque, "opaque");
    set.setValue(kIdentityUser, "user");
    set.setValue(kIdentityEmail, "user@example.com");
    UserIdentityStorage storage(set);

    storage.reset();
    EXPECT_TRUE(looksLikeAnId(storage.getOpaqueId()));
    EXPECT_EQ(set.getValue(kIdentityOpaque), storage.getOpaqueId());
    // getValue returns "" for a missing key too, so containsKey is needed to show that reset()
    // stores empty values and does not remove the keys.
    EXPECT_TRUE(set.containsKey(kIdentityUser));
    EXPECT_EQ(set.getValue(kIdentityUser), "");
    EXPECT_TRUE(set.containsKey(kIdentityEmail));
    EXPECT_EQ(set.getValue(kIdentityEmail), "");
}

TEST(UserIdentity, KeysWithOtherCapitalsAreNotFound)
{
    juce::PropertySet set(false);
    // The set was made case-sensitive, so neither spelling matches. A new opaque id is written
    // under the exact key, beside these two entries.
    set.setValue("analyticssettings.posthog.opaqueid", "lower");
    set.setValue("AnalyticsSettings.PostHog.UserId", "user");
    UserIdentityStorage storage(set);
    EXPECT_NE(storage.getOpaqueId(), "lower");
    EXPECT_EQ(storage.getUserId(), "");
    EXPECT_EQ(set.getValue(kIdentityOpaque), storage.getOpaqueId());
}

TEST(UserIdentity, GeneratedIdsDifferAndHaveTheirDashes)
{
    const auto first = Analytics::generateId();
    const auto second = Analytics::generateId();
    // Two calls in a row must differ, so an id cannot rest on a fixed seed or a coarse clock
    // alone.
    EXPECT_NE(first, second);
    EXPECT_TRUE(looksLikeAnId(first)) << first;
    EXPECT_TRUE(looksLikeAnId(second)) << second;
}

} // namespace
