/*
 * Checks how a JSON array of labels is spread evenly over 0 to 1, and when a value gets no label
 * so that the caller has to supply its own text.
 */
#include "engine/modules/modulators/StepLabels.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using Vor::StepLabels;

TEST(StepLabels, ShowTheNearestLabelTiesToEven)
{
    StepLabels labels;
    labels.parse(R"(["Low","Mid","High"])");
    EXPECT_EQ(labels.steps(), 2);
    struct Case {
        float value;
        const char* expected;
    };
    // Three labels make two steps. The value 0.25 scales to 0.5 and ties down to index 0, while
    // 0.75 scales to 1.5 and ties up to index 2.
    const Case cases[] = { { 0.2f, "Low" }, { 0.25f, "Low" }, { 0.5f, "Mid" }, { 0.75f, "High" }, { 1.0f, "High" } };
    for (const auto& c : cases)
        EXPECT_EQ(labels.labelFor(c.value).value_or("none"), c.expected) << c.value;

    labels.parse("[1,2,4,8]");
    EXPECT_EQ(labels.steps(), 3);
    EXPECT_EQ(labels.labelFor(2.0f / 3.0f).value_or("none"), "4");
}

TEST(StepLabels, FallThroughOutsideTheListForOtherTypesAndWithoutLabels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    StepLabels labels;
    // Entries that are neither strings nor integers keep their place in the grid but yield no
    // label.
    labels.parse(R"(["a", 1.5, null, true])");
    EXPECT_EQ(labels.labelFor(0.0f).value_or("none"), "a");
    for (float value : { 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, -0.5f, 1.5f, nan })
        EXPECT_FALSE(labels.labelFor(value).has_value()) << value;

    for (const char* text : { "", "{\"a\": 1}", "\"Low\"", "[1, 2", "7" }) {
        // A good list goes in first, to prove that bad text clears earlier labels.
        labels.parse(R"(["x"])");
        labels.parse(text);
        EXPECT_EQ(labels.size(), 0u) << text;
        EXPECT_EQ(labels.steps(), StepLabels::kStepsWithoutLabels) << text;
        EXPECT_FALSE(labels.labelFor(0.0f).has_value()) << text;
    }
}
