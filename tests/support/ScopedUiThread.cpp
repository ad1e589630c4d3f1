#include "tests/support/ScopedUiThread.h"

#include "framework/core/PlatformUtilities.h"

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
