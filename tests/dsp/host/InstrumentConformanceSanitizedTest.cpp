// Every library instrument the patch host makes, through the instrument conformance rig: one
// case per instrument.

#include "tests/support/Z5InstrumentConformance.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr std::size_t kLibraryInstrumentsAtLeast = 15;

// Instruments whose decaying tails reach subnormal samples when run without the denormal guard
// their owners arm: they are held to finite output there.
const std::map<std::string, InstrumentConformance::Allowances> kSubnormalTails = {
    { "ElectricPianoModel", { false, true } },
    { "FMSynth", { false, true } },
    { "TestSynth", { false, true } },
    { "J106", { true, false } },
};

std::string conformanceCaseName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name;
    for (const char* c = info.param; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) != 0)
            name += *c;
    return name;
}

class InstrumentConformanceSanitized : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST(InstrumentConformanceListSanitized, ThePatchHostMakesEveryLibraryInstrument)
{
    EXPECT_GE(builtInInstrumentTypeNames().size(), kLibraryInstrumentsAtLeast) << "the part creators are linked";
}

TEST_P(InstrumentConformanceSanitized, PlaysSafelyThroughThePatch)
{
    const auto found = kSubnormalTails.find(GetParam());
    const Conformance::Report report = InstrumentConformance::run(
        GetParam(), found == kSubnormalTails.end() ? InstrumentConformance::Allowances{} : found->second);
    EXPECT_TRUE(report.problems.empty()) << report.joined();
}

INSTANTIATE_TEST_SUITE_P(LibraryInstruments, InstrumentConformanceSanitized,
                         ::testing::ValuesIn(builtInInstrumentTypeNames()), conformanceCaseName);
