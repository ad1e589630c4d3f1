/*
 * Destroys the executionners in teardown, which GoogleTest runs after failures too.
 */
#include "tests/support/SingletonFixture.h"

#include "framework/threading/Executionner.h"

namespace Felu::Test {

void SingletonFixture::TearDown() { Vudarar::destroyExecutionners(nullptr); }

} // namespace Felu::Test
