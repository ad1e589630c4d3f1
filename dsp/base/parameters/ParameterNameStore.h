#pragma once
// Keeps the ids and display names an instrument builds at run time alive for as long as the
// instrument: each text is its own heap copy, so pointers handed out stay valid however many
// more are stored. Filled when the instrument builds its table, on that thread.

#include <memory>
#include <vector>

namespace Ysk::Z5M {

using ParameterNameStore = std::vector<std::unique_ptr<char[]>>;

// A copy of text (null counts as empty); the pointer lives as long as the store.
const char* storeParameterName(ParameterNameStore& store, const char* text);
// prefix + number: "Mode", 1 → "Mode1".
const char* storeNumberedParameterName(ParameterNameStore& store, const char* prefix, int number);
// prefix + first + second: "Slot", 1, 2 → "Slot12".
const char* storeNumberedPairName(ParameterNameStore& store, const char* prefix, int first, int second);
// prefix + number + suffix: "Random", 1, " Skew" → "Random1 Skew".
const char* storeNumberedSuffixName(ParameterNameStore& store, const char* prefix, int number, const char* suffix);
// prefix + first + infix + second: "Lfo", 1, " Step", 3 → "Lfo1 Step3".
const char* storeNumberedInfixName(ParameterNameStore& store, const char* prefix, int first, const char* infix,
                                   int second);

} // namespace Ysk::Z5M
