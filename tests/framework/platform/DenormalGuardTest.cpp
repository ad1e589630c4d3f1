/*
 * Checks that a DenormalGuard sets the flush bits for its scope and puts back the control register
 * it found, whether the scope ends normally or through an exception. Both entry states are tried,
 * with the bits clear and with them set.
 */
#include "framework/platform/DenormalGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Vudarar::DenormalGuard;

TEST(DenormalGuard, FlushesInsideAndRestoresTheEntryStateOnEveryExit)
{
    if (DenormalGuard::kFlushBits == 0)
        GTEST_SKIP() << "no flush-to-zero control on this processor";
    const std::uint64_t original = DenormalGuard::readControlRegister();
    for (bool flushOnEntry : { false, true }) {
        const std::uint64_t entry = flushOnEntry ? (original | DenormalGuard::kFlushBits)
                                                 : (original & ~static_cast<std::uint64_t>(DenormalGuard::kFlushBits));
        DenormalGuard::writeControlRegister(entry);
        {
            DenormalGuard guard;
            const std::uint64_t inside = DenormalGuard::readControlRegister();
            EXPECT_EQ(inside & DenormalGuard::kFlushBits, DenormalGuard::kFlushBits);
            // The product is about 1e-41, below the smallest normal float (about 1.18e-38) yet
            // representable as a subnormal, so it is zero only while flushing is on. The volatile
            // variables keep the multiplication at run time.
            volatile float tiny = 1e-38f;
            volatile float product = tiny * 1e-3f;
            EXPECT_EQ(product, 0.0f);
        }
        EXPECT_EQ(DenormalGuard::readControlRegister(), entry);
        try {
            DenormalGuard guard;
            throw std::runtime_error("block failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(DenormalGuard::readControlRegister(), entry);
    }
    DenormalGuard::writeControlRegister(original);
}
