#include "dsp/effects/delays/FilterTapDelay.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

// An owner calling the module directly with an index past the last tap field changes nothing.
TEST(FilterTapDelaySanitized, IndicesOutsideTheTableAreIgnored)
{
    DelayKitRig<FilterTapDelay> rig(8000.0f);
    const float lastTapReso = rig.module->getParameter(FilterTapDelay::kNumParameters - 1);
    const float firstTapOn = rig.module->getParameter(0);
    for (const int index : { FilterTapDelay::kNumParameters, -1, 1000 })
        rig.module->setParameter(index, 0.25f);
    EXPECT_EQ(rig.module->getParameter(FilterTapDelay::kNumParameters - 1), lastTapReso);
    EXPECT_EQ(rig.module->getParameter(0), firstTapOn);
}

// A block longer than the prepared size renders as the same samples in prepared-size blocks
// would, and the longest tap never reads what that block overwrote.
TEST(FilterTapDelaySanitized, BlocksLongerThanPreparedRunInPieces)
{
    constexpr float kLongBlockRate = 4000.0f;
    DelayKitRig<FilterTapDelay> pieces(kLongBlockRate), whole(kLongBlockRate);
    for (auto* rig : { &pieces, &whole }) {
        rig->module->setParameter(FilterTapDelay::kSync, 0.0f);
        rig->module->setParameter(FilterTapDelay::kMasterDelay, 1.0f); // 4 s: the longest tap
        rig->module->setParameter(FilterTapDelay::kMix, 1.0f);
        rig->module->prepare(&rig->info);
    }
    const std::size_t frames = 5 * 4000 + 4 * kDelayKitBlock;
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i)
        left[i] = right[i] = static_cast<float>((i * 7919) % 97) / 97.0f - 0.5f;
    std::vector<float> wholeLeft = left, wholeRight = right;
    pieces.render(left, right);
    const std::int64_t longBlock = 4 * kDelayKitBlock;
    for (std::size_t at = 0; at < frames; at += longBlock) {
        const auto n = static_cast<std::int64_t>(std::min<std::size_t>(longBlock, frames - at));
        float* channels[2] = { wholeLeft.data() + at, wholeRight.data() + at };
        std::uint64_t flags = 0;
        whole.module->process(channels, channels, n, &flags, 0);
    }
    float worst = 0.0f;
    for (std::size_t i = 0; i < frames; ++i)
        worst = std::max({ worst, std::fabs(left[i] - wholeLeft[i]), std::fabs(right[i] - wholeRight[i]) });
    EXPECT_LT(worst, 1e-6f);
    EXPECT_GT(peakAbs(left, 4 * 4000), 0.05f); // the longest tap is heard
}
