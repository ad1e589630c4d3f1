/*
 * Clears the predicate before recording the constructing thread, and forgets the thread before
 * clearing it again.
 */
#include "tests/support/ScopedUiThread.h"

#include "framework/platform/PlatformUtilities.h"

namespace Felu::Test {

ScopedUiThread::ScopedUiThread()
{
    Vudarar::setUiThreadPredicate(nullptr);
    Vudarar::recordUiThread();
}

ScopedUiThread::~ScopedUiThread()
{
    Vudarar::forgetUiThread();
    Vudarar::setUiThreadPredicate(nullptr);
}

} // namespace Felu::Test
