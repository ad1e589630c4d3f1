/*
 * Locates, reads and writes text files of indexed step values. A path from presetPath, which vets
 * both names first, can go to read or write. read loads the whole file once its size is accepted
 * and hands the text to parse, which splits it and puts each line through stepPresetLine. Accepted
 * values are merged into the caller's Values, so an index the file does not give keeps what it
 * held.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2StepPresets.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/files/Z5File.h"
#include "dsp/host/Z5Log.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace Ysk::Z5M {

namespace {

constexpr const char* kStepPresetPrefix = "Param ";
constexpr const char* kStepPresetFolder = "LFO";
constexpr const char* kStepPresetExtension = ".lfo";
constexpr float kStepPresetNoValue = -1.0f;
constexpr int kStepPresetLineSize = 64;
constexpr std::size_t kStepPresetIndexDigits = 4;

// "Param <int>: <float>" on one line (no terminator needed); false when it does not match.
bool stepPresetLine(const char* line, std::size_t length, int& index, float& value)
{
    char text[kStepPresetLineSize];
    // The strict bound keeps a byte for the terminator: 63 characters fit, 64 are refused.
    if (length >= sizeof text)
        return false;
    std::memcpy(text, line, length);
    text[length] = '\0';
    const std::size_t prefix = std::strlen(kStepPresetPrefix);
    if (std::strncmp(text, kStepPresetPrefix, prefix) != 0)
        return false;
    // An index too long for an int would wrap in the reading: refused before it.
    const char* digits = text + prefix + (text[prefix] == '-' ? 1 : 0);
    std::size_t count = 0;
    while (digits[count] >= '0' && digits[count] <= '9')
        ++count;
    // Leading zeros count as digits: index 9999 passes here and is left to parse's range check,
    // while 00012 is refused.
    if (count == 0 || count > kStepPresetIndexDigits)
        return false;
    if (ValueText::readInt(text + prefix, index) != 1)
        return false;
    const char* colon = std::strchr(text + prefix, ':');
    if (colon == nullptr)
        return false;
    return ValueText::readFloat(colon + 1, value) == 1;
}

} // namespace

bool ModernAnalogV2StepPresets::isPlainName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '.')
        return false;
    // Without the unsigned cast, bytes above 0x7F, as in UTF-8 names, would be negative where char
    // is signed and be refused as control characters.
    for (const char* p = name; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return std::strstr(name, "..") == nullptr;
}

bool ModernAnalogV2StepPresets::presetPath(const char* folder, const char* bank, const char* name, std::string& out)
{
    if (folder == nullptr || folder[0] == '\0' || !isPlainName(bank) || !isPlainName(name))
        return false;
    namespace fs = std::filesystem;
    std::error_code error;
    // Both paths are normalised the same way and compared as text, so the preset need not exist
    // yet.
    const fs::path root = (fs::path(folder) / kStepPresetFolder).lexically_normal();
    const fs::path file = (root / bank / (std::string(name) + kStepPresetExtension)).lexically_normal();
    const fs::path relative = file.lexically_relative(root);
    // An empty result means the two paths have no relative form; a leading ".." means the file
    // lies outside the root. out is assigned only after this test.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        return false;
    out = file.string();
    return true;
}

int ModernAnalogV2StepPresets::parse(const char* text, std::int64_t size, Values& out)
{
    int dropped = 0;
    std::int64_t start = 0;
    while (start < size) {
        // Either line-end character closes a line, so CR LF yields an extra empty line, which is
        // not counted as dropped. A last line without a line end is still parsed.
        std::int64_t end = start;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            ++end;
        int index = -1;
        float value = kStepPresetNoValue;
        // Index 35 with value 0 is kept; index 36, or a value of exactly -1, counts as dropped.
        if (stepPresetLine(text + start, static_cast<std::size_t>(end - start), index, value) && index >= 0
            && index < kValues && value > kStepPresetNoValue) {
            out.value[index] = value;
            // When an index repeats, the later value wins and count rises only once, so it stays
            // the number of distinct indices present.
            if (!out.present[index])
                ++out.count;
            out.present[index] = 1;
        } else {
            for (std::int64_t i = start; i < end; ++i) {
                if (text[i] != ' ' && text[i] != '\t') {
                    ++dropped; // a line with text that does not read
                    break;
                }
            }
        }
        start = end + 1;
    }
    return dropped;
}

bool ModernAnalogV2StepPresets::read(const char* path, Values& out)
{
    std::unique_ptr<Z5File> file(Z5File::open(path, false));
    if (!file) {
        Z5Log(LogLevel::kError, "ModernAnalogV2: step preset \"%s\" did not open; the steps stay as they were", path);
        return false;
    }
    std::int64_t size = file->getSize();
    // Checked before the block is read, so an oversized file is never loaded; exactly 1048576
    // bytes is still accepted.
    if (size > kMaxFileBytes) {
        Z5Log(LogLevel::kError, "ModernAnalogV2: the step preset \"%s\" is larger than %lld bytes; it is not read", path,
              static_cast<long long>(kMaxFileBytes));
        return false;
    }
    // An empty file succeeds and leaves out as it was.
    if (size <= 0)
        return true;
    std::unique_ptr<std::uint8_t[]> bytes(Z5File::readBlock(file.get(), &size, 0));
    if (!bytes) {
        Z5Log(LogLevel::kError, "ModernAnalogV2: step preset \"%s\" could not be read; the steps stay as they were", path);
        return false;
    }
    const int dropped = parse(reinterpret_cast<const char*>(bytes.get()), size, out);
    if (dropped > 0)
        Z5Log(LogLevel::kError, "ModernAnalogV2: step preset \"%s\" has %d lines that do not read; they are skipped",
              path, dropped);
    return true;
}

// values must hold at least kValues floats. A value of -1 or below is written like the others, but
// parse will drop its line on reading.
bool ModernAnalogV2StepPresets::write(const char* path, const float* values)
{
    std::unique_ptr<Z5File> file(Z5File::open(path, true));
    if (!file)
        return false;
    for (int i = 0; i < kValues; ++i) {
        char line[kStepPresetLineSize];
        ValueText::writeFormatted(line, sizeof line, "Param %d: %f\n", i, static_cast<double>(values[i]));
        // Only the text is written, not its terminator. The first failed write ends the loop, so
        // the file may be left with just the earlier lines.
        if (!file->write(line, static_cast<std::int64_t>(std::strlen(line))))
            return false;
    }
    return true;
}

} // namespace Ysk::Z5M
