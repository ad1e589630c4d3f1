// Fills the part factory's creators for the library's modules when the program starts: one
// setBuiltInCreator line per module that a patch can hold, with its header. Programs that build
// patches take this archive whole. Static initialisation only.

#include "dsp/host/Z5ModuleFactory.h"

namespace {

struct Z5PartCreators {
    Z5PartCreators()
    {
        // No library module is offered as a part yet.
    }
};

const Z5PartCreators registration;

} // namespace
