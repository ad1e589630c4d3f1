#pragma once
// The mutex of the sampler's shared tables (sample records, decoded samples, heads).
// A build may name another type with the same interface (the tests' lock-checking
// wrapper) through FELU_SAMPLER_MUTEX_HEADER and FELU_SAMPLER_MUTEX_TYPE.

#if defined(FELU_SAMPLER_MUTEX_HEADER) && defined(FELU_SAMPLER_MUTEX_TYPE)
#include FELU_SAMPLER_MUTEX_HEADER
namespace Vor {
using SamplerMutex = FELU_SAMPLER_MUTEX_TYPE;
}
#else
#include <mutex>
namespace Vor {
using SamplerMutex = std::mutex;
}
#endif
