// Prints the spring tank's long dispersion table, made from its short one, as the C++ rows that
// dsp/effects/reverbs/SpringReverb.cpp holds:
//   felu-spring-table
#include "dsp/effects/reverbs/SpringReverb.h"
#include "tools/SpringTableGenerator.h"

#include <cstdio>

int main()
{
    constexpr int kPerRow = 12;
    int shortTaps = 0, longTaps = 0;
    const std::int16_t* shortTable = Ysk::Z5M::SpringReverb::dispersionTable(false, shortTaps);
    Ysk::Z5M::SpringReverb::dispersionTable(true, longTaps);
    const std::vector<std::int16_t> taps = FeluTools::generateLongSpringTable(shortTable, shortTaps, longTaps);
    for (std::size_t k = 0; k < taps.size(); ++k)
        std::printf("%s%d,%s", k % kPerRow == 0 ? "    " : " ", taps[k], k % kPerRow == kPerRow - 1 || k + 1 == taps.size() ? "\n" : "");
    return 0;
}
