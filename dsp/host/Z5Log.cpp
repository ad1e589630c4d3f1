/*
 * Filters messages by level bits, formats them on the stack and passes the text to the current
 * output; mask and output are atomics, so they can change while other threads log.
 */
#include "dsp/host/Z5Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Ysk::Z5M {

namespace {
std::atomic<int> logMask { 0 };
std::atomic<Z5LogOutput> logOutput { Z5DefaultLogOutput };
} // namespace

void Z5Log(int level, const char* format, ...)
{
    if (format == nullptr)
        return;
    // kError is 0 and would fail every mask test, so it is let through by name.
    if (level != LogLevel::kError && (level & logMask.load(std::memory_order_relaxed)) == 0)
        return;
    char text[kLogMessageCapacity];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    logOutput.load(std::memory_order_acquire)(text);
}

void Z5SetLogMask(int mask) { logMask.store(mask, std::memory_order_relaxed); }

int Z5GetLogMask() { return logMask.load(std::memory_order_relaxed); }

void Z5SetLogOutput(Z5LogOutput output)
{
    logOutput.store(output != nullptr ? output : Z5DefaultLogOutput, std::memory_order_release);
}

void Z5DefaultLogOutput(const char* text) { std::printf("[Z5] %s\n", text); }

} // namespace Ysk::Z5M
