#pragma once
// A base value with an amount split into sign and magnitude, as the distortion-style modules
// keep it. A plain value inside its owner; audio thread.

namespace Ysk::Z5M {

struct SignedAmount {
    float base = 0.0f;
    float sign = 1.0f;
    float magnitude = 0.0f;

    // Answers whether the amount was negative.
    bool set(float newBase, float amount)
    {
        base = newBase;
        const bool negative = amount < 0.0f;
        sign = negative ? -1.0f : 1.0f;
        magnitude = negative ? -amount : amount;
        return negative;
    }
};

} // namespace Ysk::Z5M
