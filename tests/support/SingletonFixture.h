#pragma once
// Test fixture that destroys every process-wide singleton after each test, so
// tests never see each other's services.

#include <gtest/gtest.h>

namespace Felu::Test {

class SingletonFixture : public ::testing::Test {
protected:
    void TearDown() override;
};

} // namespace Felu::Test
