#pragma once
// The patch host's text log: printf-style messages filtered by level against a global mask
// and handed to a replaceable output. Any thread may log; each message is formatted in the
// caller's own buffer, so concurrent messages never mix.

namespace Ysk::Z5M {

using Z5LogOutput = void (*)(const char* text);

namespace LogLevel {
constexpr int kError = 0;    // always written
constexpr int kPatch = 4;    // patch loading details
constexpr int kContent = 32; // content loading
} // namespace LogLevel

// Bytes of a formatted message, terminator included; longer messages are cut.
constexpr int kLogMessageCapacity = 1023;

void Z5Log(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void Z5SetLogMask(int mask);
int Z5GetLogMask();
// Null restores the default output.
void Z5SetLogOutput(Z5LogOutput output);
// Prints "[Z5] text" and a line feed to standard output.
void Z5DefaultLogOutput(const char* text);

} // namespace Ysk::Z5M
