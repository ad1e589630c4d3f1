/*
 * Formats a printf-style message and writes it to stderr with a prefix and a newline.
 */
#include "engine/modules/sampler/SamplerLog.h"

#include <cstdarg>
#include <cstdio>

namespace Vor {

namespace {
constexpr const char* kLogPrefix = "[sampler] ";
}

void logSampleProblem(const char* format, ...)
{
    // Longer messages are cut to 511 characters.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s%s\n", kLogPrefix, line);
}

} // namespace Vor
