// libFuzzer entry: every input is loaded as an audio file every way the library reads one.

#include "tests/support/SampleFileLoadAllWays.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Felu::Test::loadAllWays(data, size);
    return 0;
}
