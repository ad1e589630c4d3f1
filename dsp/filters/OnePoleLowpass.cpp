#include "dsp/filters/OnePoleLowpass.h"

#include <cmath>

namespace Vudarar::Dsp {

namespace {
constexpr double kOnePoleLowpassPi = 3.14159265358979323846;
}

void OnePoleLowpass::setNormalizedCutoff(float cycles)
{
    double c = static_cast<double>(cycles);
    if (c > kMaxNormalizedCutoff)
        c = kMaxNormalizedCutoff;
    else if (!(c > 0.0))
        c = 0.0;
    coefficient = static_cast<float>(std::tan(kOnePoleLowpassPi * c));
    norm = 1.0f / (1.0f + coefficient);
}

} // namespace Vudarar::Dsp
