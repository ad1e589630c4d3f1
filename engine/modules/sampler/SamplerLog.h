#pragma once
// The sampler's one log line for refused input (bad files, paths and sizes) and a
// module's streaming underruns. Any thread but audio.

namespace Vor {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void logSampleProblem(const char* format, ...);

} // namespace Vor
