/*
 * Defines the process-wide generator, constant-initialised before any dynamic initialiser runs.
 */
#include "framework/voices/SharedRandom.h"

namespace Vudarar {

SharedRandom sharedRandomState;

} // namespace Vudarar
