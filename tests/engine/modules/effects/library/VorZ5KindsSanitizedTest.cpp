/*
 * Creates each registered kind by tag in a rig of its own and destroys it both as created and
 * after a render, so that memory errors in construction, processing or deletion surface under the
 * sanitizer; a second test checks the address at which one kind is allocated.
 */
#include "tests/engine/modules/effects/library/VorZ5KindsTable.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr int kSanitizedKindFrames = 4096;
constexpr std::uintptr_t kVectorAlignment = 32;

class VorZ5KindsSanitizedTest : public SingletonFixture {};

} // namespace

// Under AddressSanitizer: a kind that frees with the wrong size or alignment, or leaves its module
// pointing into freed memory, fails here.
TEST_F(VorZ5KindsSanitizedTest, EveryKindIsDeletedCleanlyAfterItRan)
{
    for (const std::string& tag : registeredZ5Kinds()) {
        for (int started = 0; started < 2; ++started) {
            Z5KindRig rig(tag, 48000.0f);
            ASSERT_NE(rig.effect.get(), nullptr) << tag;
            if (started == 0)
                continue; // deleted as created
            rig.start();
            std::vector<float> left(kSanitizedKindFrames, 0.25f), right(kSanitizedKindFrames, -0.25f);
            float* channels[2] = { left.data(), right.data() };
            rig.render(channels, kSanitizedKindFrames);
            // Destroyed here while the rig's instrument and both buffers still exist, so the
            // deletion is exercised apart from the rig's own teardown.
            rig.effect.reset();
        }
    }
}

TEST_F(VorZ5KindsSanitizedTest, TheAmpSimulatorLiesOnAVectorBoundary)
{
    if (!isRegisteredZ5Kind("@Z5AmpSimulator"))
        GTEST_SKIP() << "@Z5AmpSimulator is not registered yet";
    for (int i = 0; i < 4; ++i) {
        Z5KindRig rig("@Z5AmpSimulator", 48000.0f);
        ASSERT_NE(rig.effect.get(), nullptr);
        // Casting to void* gives the start of the complete object; a VorEffect pointer could lie
        // at an offset inside it.
        const auto address = reinterpret_cast<std::uintptr_t>(dynamic_cast<void*>(rig.effect.get()));
        EXPECT_EQ(address % kVectorAlignment, 0u);
    }
}
