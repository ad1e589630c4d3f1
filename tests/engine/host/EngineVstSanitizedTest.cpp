#include "tests/engine/host/EngineFixture.h"

#include <gtest/gtest.h>

namespace {

class EngineVstSanitized : public Felu::Test::EngineFixture {};

// Enough loads that writes racing the loads would reach a freed module within a few runs.
constexpr int kStateLoads = 400;

TEST_F(EngineVstSanitized, HostWritesDuringRepeatedStateLoadsTouchNoFreedModule)
{
    writeParametersDuringStateLoads(kStateLoads);
}

} // namespace
