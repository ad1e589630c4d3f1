#include "tests/engine/host/EngineFixture.h"

#include <gtest/gtest.h>

namespace {

class EngineVstSanitized : public Felu::Test::EngineFixture {};

constexpr int kStateLoads = 50;

TEST_F(EngineVstSanitized, HostWritesDuringRepeatedStateLoadsTouchNoFreedModule)
{
    writeParametersDuringStateLoads(kStateLoads);
}

} // namespace
