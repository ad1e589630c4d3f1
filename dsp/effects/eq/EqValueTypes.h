#pragma once
// Value types the equaliser modules share: gains, frequencies, Q ranges and lists. Built on
// first use, read-only afterwards; any thread may use them.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

namespace Ysk::Z5M::EqValueTypes {

// Linear decibel ranges, "%+.1f" "dB".
const vqParameterTypeCutBoost* gain12(); // −12..12 dB
const vqParameterTypeCutBoost* gain15(); // −15..15 dB
const vqParameterTypeCutBoost* gain18(); // −18..18 dB
const vqParameterTypeCutBoost* gain20(); // −20..20 dB

const vqParameterTypeExp* frequency20To8000();
const vqParameterTypeExp* frequency20To1000();
const vqParameterTypeExp* frequency40To8000();
const vqParameterTypeExp* frequency40To16000();
const vqParameterTypeExp* frequency120To16000();
const vqParameterTypeExp* frequency1200To20000();
const vqParameterTypeExp* frequency120To20000();
const vqParameterTypeExp* frequency2000To20000();
const vqParameterTypeExp* frequency10To1000();
const vqParameterTypeExp* frequency200To20000();
const vqParameterTypeExp* frequency50To800();
const vqParameterTypeExp* frequency500To8000();

const vqParameterTypeExp* shelfQ(); // 0.4..2
const vqParameterTypeExp* bellQ();  // 0.4..10
const vqParameterTypeQ* toneQ();

const vqParameterTypeString* offOn();   // "Off|On"
const vqParameterTypeString* slopes();  // "6 dB|12 dB|18 dB|24 dB"
const vqParameterTypeString* shapes();  // "Shelf|Bell"
const vqParameterTypeString* killSwitch(); // "Thru|Kill"

} // namespace Ysk::Z5M::EqValueTypes
