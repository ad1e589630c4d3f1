/*
 * Defines the single `sharedRandomState` object, which has static storage.
 */
#include "framework/core/SharedRandom.h"

namespace Vudarar {

SharedRandom sharedRandomState;

} // namespace Vudarar
