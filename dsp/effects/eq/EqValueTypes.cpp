/*
 * Hands out shared value types, each accessor returning the address of a static object inside its
 * own function, so repeated calls give the same instance. Because construction happens inside the
 * call, a parameter table built in another source file can ask for a type without depending on the
 * order in which files are initialised. The objects last until program exit; callers keep plain
 * pointers and must not delete them.
 */
#include "dsp/effects/eq/EqValueTypes.h"

namespace Ysk::Z5M::EqValueTypes {

namespace {

constexpr const char* kHz = "Hz";
constexpr const char* kQFormat = "%.2f";
// Lower end of both Q ranges; shelves and bells differ only in the upper end, 2 against 10.
constexpr float kMinQ = 0.4f;
constexpr float kShelfMaxQ = 2.0f;
constexpr float kBellMaxQ = 10.0f;

} // namespace

const vqParameterTypeCutBoost* gain12()
{
    static const vqParameterTypeCutBoost type(-12.0f, 12.0f);
    return &type;
}

const vqParameterTypeCutBoost* gain15()
{
    static const vqParameterTypeCutBoost type(-15.0f, 15.0f);
    return &type;
}

const vqParameterTypeCutBoost* gain18()
{
    static const vqParameterTypeCutBoost type(-18.0f, 18.0f);
    return &type;
}

const vqParameterTypeCutBoost* gain20()
{
    static const vqParameterTypeCutBoost type(-20.0f, 20.0f);
    return &type;
}

// Each expansion defines one accessor with a static of its own, so no two frequency types share an
// object. The null second argument stands where the Q types pass their number format; those in
// turn pass null in place of the unit.
#define FELU_EQ_FREQUENCY(name, low, high)                                                                        \
    const vqParameterTypeExp* name()                                                                               \
    {                                                                                                              \
        static const vqParameterTypeExp type(kHz, nullptr, low, high);                                             \
        return &type;                                                                                              \
    }

FELU_EQ_FREQUENCY(frequency20To8000, 20.0f, 8000.0f)
FELU_EQ_FREQUENCY(frequency20To1000, 20.0f, 1000.0f)
FELU_EQ_FREQUENCY(frequency40To8000, 40.0f, 8000.0f)
FELU_EQ_FREQUENCY(frequency40To16000, 40.0f, 16000.0f)
FELU_EQ_FREQUENCY(frequency120To16000, 120.0f, 16000.0f)
FELU_EQ_FREQUENCY(frequency1200To20000, 1200.0f, 20000.0f)
FELU_EQ_FREQUENCY(frequency120To20000, 120.0f, 20000.0f)
FELU_EQ_FREQUENCY(frequency2000To20000, 2000.0f, 20000.0f)
FELU_EQ_FREQUENCY(frequency10To1000, 10.0f, 1000.0f)
FELU_EQ_FREQUENCY(frequency200To20000, 200.0f, 20000.0f)
FELU_EQ_FREQUENCY(frequency50To800, 50.0f, 800.0f)
FELU_EQ_FREQUENCY(frequency500To8000, 500.0f, 8000.0f)

#undef FELU_EQ_FREQUENCY

const vqParameterTypeExp* shelfQ()
{
    static const vqParameterTypeExp type(nullptr, kQFormat, kMinQ, kShelfMaxQ);
    return &type;
}

const vqParameterTypeExp* bellQ()
{
    static const vqParameterTypeExp type(nullptr, kQFormat, kMinQ, kBellMaxQ);
    return &type;
}

const vqParameterTypeQ* toneQ()
{
    static const vqParameterTypeQ type;
    return &type;
}

const vqParameterTypeString* offOn()
{
    static const vqParameterTypeString type("Off|On", -1);
    return &type;
}

const vqParameterTypeString* slopes()
{
    // Entry order carries meaning: inserting or swapping an entry changes which slope an existing
    // position stands for.
    static const vqParameterTypeString type("6 dB|12 dB|18 dB|24 dB", -1);
    return &type;
}

const vqParameterTypeString* shapes()
{
    static const vqParameterTypeString type("Shelf|Bell", -1);
    return &type;
}

const vqParameterTypeString* killSwitch()
{
    static const vqParameterTypeString type("Thru|Kill", -1);
    return &type;
}

} // namespace Ysk::Z5M::EqValueTypes
