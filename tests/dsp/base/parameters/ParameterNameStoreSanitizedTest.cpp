/*
 * Checks the texts a name store builds from words and numbers, and that the pointers it hands out
 * remain usable while it grows.
 */
#include "dsp/base/parameters/ParameterNameStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ysk::Z5M;

TEST(ParameterNameStoreSanitized, BuildsTheFourNumberedFormsWithoutAddedSeparators)
{
    ParameterNameStore store;
    // The array holds all pointers at once, so later stores must not disturb earlier names.
    // Numbers are joined directly, 3 and 12 giving "Slot312"; a space appears only where the
    // caller's text has one.
    const struct {
        const char* got;
        const char* expected;
    } cases[] = {
        {storeParameterName(store, "Cutoff"), "Cutoff"},
        {storeParameterName(store, nullptr), ""},
        {storeNumberedParameterName(store, "Mode", 1), "Mode1"},
        {storeNumberedPairName(store, "Slot", 3, 12), "Slot312"},
        {storeNumberedSuffixName(store, "Random", 1, " Skew"), "Random1 Skew"},
        {storeNumberedInfixName(store, "Lfo", 1, " Step", 3), "Lfo1 Step3"},
        {storeNumberedParameterName(store, "Macro ", 8), "Macro 8"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.got, c.expected);
}

TEST(ParameterNameStoreSanitized, PointersTakenEarlyStayValidAfterManyMoreStores)
{
    ParameterNameStore store;
    // Short texts too: a vector of strings would move them with its own storage.
    std::vector<const char*> early;
    // Independent copies, so the comparison does not rely on the store's memory.
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        early.push_back(storeNumberedParameterName(store, "", i));
        expected.push_back(std::to_string(i));
    }
    // Enough further names to make the store grow well beyond its first eight.
    for (int i = 0; i < 5000; ++i)
        storeNumberedSuffixName(store, "Op", i, " Level");
    for (std::size_t i = 0; i < early.size(); ++i)
        EXPECT_STREQ(early[i], expected[i].c_str());
}
