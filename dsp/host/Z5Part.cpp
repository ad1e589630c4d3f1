/*
 * Only ever clears the output-silent bit, so with a silent input its earlier state stands.
 */
#include "dsp/host/Z5Part.h"

namespace Ysk::Z5M {

void Z5Part::process(float**, float**, std::int64_t, std::uint64_t* flags, std::int64_t)
{
    if (flags != nullptr && (*flags & ProcessFlags::kInputSilent) == 0)
        *flags &= ~ProcessFlags::kOutputSilent;
}

} // namespace Ysk::Z5M
