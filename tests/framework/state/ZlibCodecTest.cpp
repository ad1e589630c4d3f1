#include "framework/state/ZlibCodec.h"

#include <gtest/gtest.h>

using Vudarar::ZlibCodec;

TEST(ZlibCodec, RoundTripsAndMarksItsStreams)
{
    const std::string text = std::string(100000, 'a') + "tail";
    const auto packed = ZlibCodec::deflateFast(text);
    ASSERT_TRUE(packed.has_value());
    EXPECT_TRUE(ZlibCodec::looksCompressed(*packed));
    EXPECT_LT(packed->size(), text.size() / 10);
    const auto result = ZlibCodec::inflate(*packed, text.size());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.data, text);

    const auto empty = ZlibCodec::deflateFast(std::string());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(ZlibCodec::inflate(*empty, 0).ok());
}

TEST(ZlibCodec, RefusesWhatDoesNotInflateCompletely)
{
    const std::string text(70000, 'q');
    const std::string packed = *ZlibCodec::deflateFast(text);

    struct Case {
        const char* name;
        std::string bytes;
        std::size_t cap;
        ZlibCodec::InflateStatus status;
    };
    std::string flipped = packed;
    flipped[1] ^= 0x01; // header check fails
    const Case cases[] = {
        { "one byte over the cap", packed, text.size() - 1, ZlibCodec::InflateStatus::TooLarge },
        { "truncated", packed.substr(0, packed.size() - 5), text.size(), ZlibCodec::InflateStatus::Truncated },
        { "bad header", flipped, text.size(), ZlibCodec::InflateStatus::Corrupt },
        { "not zlib", "x{\"a\":1}", 100, ZlibCodec::InflateStatus::Corrupt },
        { "empty", "", 100, ZlibCodec::InflateStatus::Truncated },
    };
    for (const auto& c : cases) {
        const auto r = ZlibCodec::inflate(c.bytes, c.cap);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(r.data.empty()) << c.name;
    }
    EXPECT_TRUE(ZlibCodec::inflate(packed, text.size()).ok());
}
