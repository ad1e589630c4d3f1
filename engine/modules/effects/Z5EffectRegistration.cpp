// Gives every wrapped library effect's tag its creator when the program starts: the kind's own
// for each module the library offers (one registerZ5Kind line each, with its header), the
// unavailable creator for the rest. Static initialisation only.

#include "engine/modules/effects/VorZ5Kinds.h"

namespace {

struct Z5EffectRegistration {
    Z5EffectRegistration()
    {
        // Rows still awaiting their module keep the unavailable creator.
        Vor::registerUnavailableZ5Kinds();
    }
};

const Z5EffectRegistration registration;

} // namespace
