/*
 * Puts the whole record into its starting state, so it may hold anything beforehand; initialising
 * it again draws six new start values while the constants come out the same.
 */
#include "dsp/blocks/OscillatorBankRecord.h"

#include "dsp/base/math/RandomGenerators.h"

#include <algorithm>
#include <iterator>

namespace Ysk::Z5M {

void initOscillatorBank(OscillatorBankRecord& record)
{
    std::fill(std::begin(record.cleared), std::end(record.cleared), 0u);
    record.lead = OscillatorBankRecord::kLead;
    record.zero = 0.0f;
    record.unitA = 1.0f;
    record.count = OscillatorBankRecord::kOscillators;
    record.unitB = 1.0f;
    // One draw per element, so the six oscillators do not share one start value.
    for (float& v : record.startValues)
        v = randomUnipolar();
    std::fill(std::begin(record.firstGroup), std::end(record.firstGroup), OscillatorBankRecord::kGroupValue);
    record.firstGroupEnd = 1.0f;
    std::fill(std::begin(record.secondGroup), std::end(record.secondGroup), OscillatorBankRecord::kGroupValue);
    record.secondGroupEnd = 1.0f;
}

} // namespace Ysk::Z5M
