/*
 * Loads a drum kit from two text files, one of parameter values and one of macro assignments, into
 * the kit's tables. read() clears the kit, brings each file into a string and hands it to its
 * parser, which walks the lines through one shared visitor. A line that does not parse is counted
 * and skipped, so it costs only itself. Row numbers in the files are relative and become table
 * indices by adding an offset.
 */
#include "dsp/instruments/drum/DrumKitFile.h"

#include "dsp/base/parameters/NormalizedValue.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/files/Z5File.h"
#include "dsp/host/Z5Log.h"

#include <cstring>
#include <memory>

namespace Ysk::Z5M {

namespace {

constexpr int kDrumKitMaxFields = 12;
constexpr int kDrumKitFieldBytes = 64;
constexpr float kDrumKitUnset = -1.0f;

// One line split on TAB into at most kDrumKitMaxFields fields of kDrumKitFieldBytes − 1
// characters (longer fields are cut).
struct DrumKitFields {
    char field[kDrumKitMaxFields][kDrumKitFieldBytes] = {};
    int count = 0;

    // An empty line still gives one empty field, and text after the twelfth field is ignored.
    // Fields from count upwards keep text from an earlier line, so check count before reading one,
    // as is() does.
    void split(const char* line, int length)
    {
        count = 0;
        int used = 0;
        field[0][0] = '\0';
        count = 1;
        for (int i = 0; i < length; ++i) {
            const char c = line[i];
            if (c == '\t') {
                if (count == kDrumKitMaxFields)
                    return;
                used = 0;
                field[count][0] = '\0';
                ++count;
                continue;
            }
            if (c == '\r')
                continue;
            if (used < kDrumKitFieldBytes - 1) {
                field[count - 1][used++] = c;
                field[count - 1][used] = '\0';
            }
        }
    }
    bool is(int i, const char* text) const { return i < count && std::strcmp(field[i], text) == 0; }
};

// A line of nothing but white space carries nothing and is not counted as dropped.
bool drumKitBlank(const char* line, std::int64_t length)
{
    for (std::int64_t i = 0; i < length; ++i)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            return false;
    return true;
}

// Visits every line that holds text (`visit` answers whether it read) and answers the count of
// lines that did not, over-long ones included.
template <typename Visit>
int forEachDrumKitLine(const char* text, std::int64_t size, Visit visit)
{
    int dropped = 0;
    std::int64_t start = 0;
    while (start < size) {
        std::int64_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        const std::int64_t length = end - start;
        if (!drumKitBlank(text + start, length)) {
            // The length test must come first: visitors copy the line into a buffer of
            // kMaxLineBytes + 1, and the cast to int relies on it too.
            if (length > DrumKit::kMaxLineBytes || !visit(text + start, static_cast<int>(length)))
                ++dropped;
        }
        start = end + 1;
    }
    return dropped;
}

bool readDrumKitInt(const char* text, int& x)
{
    x = -1;
    return ValueText::readInt(text, x) == 1;
}

// A file's number plus an offset as a table index, or -1 outside the table. Both come from the
// file, so the sum is taken in 64 bits: an int can overflow.
int drumKitTableIndex(std::int64_t number, std::int64_t offset)
{
    const std::int64_t index = number + offset;
    return index >= 0 && index < DrumRow::kCount ? static_cast<int>(index) : -1;
}

} // namespace

// At v = 0.25 the four curves give 0.25, 0.5, 0 and 0.4375. parseMacros stores curve numbers
// without an upper limit, so an unknown one is first refused here.
bool DrumMacro::shape(std::int32_t curve, float v, float& f)
{
    switch (curve) {
    case kLinear: f = v; return true;
    case kFirstHalf: f = v <= 0.5f ? 2.0f * v : 1.0f; return true;
    case kSecondHalf: f = v < 0.5f ? 0.0f : 2.0f * v - 1.0f; return true;
    case kEaseOut: f = 1.0f - (1.0f - v) * (1.0f - v); return true;
    default: f = 0.0f; return false;
    }
}

// The numbers in value and macroDefault stay behind; hasValue and macroSeen tell whether they
// belong to the current kit.
void DrumKit::clear()
{
    parameterFileRead = false;
    macroFileRead = false;
    std::memset(hasValue, 0, sizeof(hasValue));
    for (auto& m : macros)
        m = DrumMacro{};
    std::memset(macroSeen, 0, sizeof(macroSeen));
    pitchIndex = 0;
}

int DrumKit::parseParameters(const char* text, std::int64_t size)
{
    parameterFileRead = true;
    droppedLines = forEachDrumKitLine(text, size, [this](const char* line, int length) {
        char buffer[kMaxLineBytes + 1];
        // The line is a slice of the whole file without a terminator, which the string calls below
        // need.
        std::memcpy(buffer, line, static_cast<std::size_t>(length));
        buffer[length] = '\0';
        if (std::strncmp(buffer, "Param", 5) != 0)
            return false;
        int n = -1;
        if (ValueText::readInt(buffer + 5, n) != 1)
            return false;
        const char* colon = std::strchr(buffer + 5, ':');
        float v = kDrumKitUnset;
        if (colon != nullptr)
            ValueText::readFloat(colon + 1, v);
        const int index = drumKitTableIndex(n, DrumRow::kFirstHidden);
        // n is tested by itself because a negative number plus the offset could still land in the
        // table. A missing colon leaves v at -1, and the negated comparison turns away NaN as
        // well. When a number repeats, the last line wins.
        if (n < 0 || index < 0 || !(v > kDrumKitUnset) || !toNormalizedValue(v, v))
            return false;
        value[index] = v;
        hasValue[index] = 1;
        return true;
    });
    return droppedLines;
}

int DrumKit::parseMacros(const char* text, std::int64_t size)
{
    macroFileRead = true;
    std::int64_t offset = 1;
    bool first = true;
    DrumKitFields fields;
    droppedLines = forEachDrumKitLine(text, size, [&](const char* line, int length) {
        fields.split(line, length);
        const bool wasFirst = first;
        first = false;
        int number = 0;
        // Only the first line with text may set the offset. ParamOffset 10 makes it 11, so Param 5
        // means row 16; without that line the offset stays 1.
        if (wasFirst && fields.is(0, "ParamOffset") && fields.count >= 2 && readDrumKitInt(fields.field[1], number)) {
            offset = static_cast<std::int64_t>(number) + 1;
            return true;
        }
        if (fields.is(0, "Pitch") && fields.count >= 2) {
            if (!readDrumKitInt(fields.field[1], number))
                return false;
            // Zero or less is a valid way to say there is none, so the line is not counted as
            // dropped.
            if (number <= 0)
                return true; // no pitch row
            const int index = drumKitTableIndex(number, offset);
            pitchIndex = index > 0 ? index : 0;
            return index > 0;
        }
        // Fields 1, 3, 4, 5, 6 and 8 hold the macro, row, minimum, maximum, curve and default; a
        // name in field 9 is optional. The minimum may exceed the maximum.
        if (!fields.is(0, "Macro") || !fields.is(2, "Param") || !fields.is(7, "Def") || fields.count < 9)
            return false;
        int m = -1, p = -1, curve = -1;
        float lo = kDrumKitUnset, hi = kDrumKitUnset, d = kDrumKitUnset;
        if (!readDrumKitInt(fields.field[1], m) || !readDrumKitInt(fields.field[3], p) ||
            !readDrumKitInt(fields.field[6], curve))
            return false;
        ValueText::readFloat(fields.field[4], lo);
        ValueText::readFloat(fields.field[5], hi);
        ValueText::readFloat(fields.field[8], d);
        const int index = drumKitTableIndex(p, offset);
        if (!isMacroTarget(index) || m < 0 || m >= DrumRow::kMacroCount || !(lo > kDrumKitUnset) ||
            !(hi > kDrumKitUnset) || curve < 0 || !(d > kDrumKitUnset) || !toNormalizedValue(lo, lo) ||
            !toNormalizedValue(hi, hi) || !toNormalizedValue(d, d))
            return false;
        DrumMacro& macro = macros[m];
        // Lines with the same macro number add targets until the macro is full; further ones count
        // as dropped. The name comes from the first target, while the default is that of the last
        // line taken.
        const bool taken = macro.count < DrumMacro::kMaxTargets;
        if (taken) {
            const int j = macro.count++;
            macro.target[j] = index;
            macro.min[j] = lo;
            macro.max[j] = hi;
            macro.curve[j] = curve;
            if (j == 0 && fields.count >= 10)
                ValueText::copy(macro.name, sizeof(macro.name), fields.field[9]);
            macroDefault[m] = d;
        }
        macroSeen[m] = 1;
        return taken;
    });
    return droppedLines;
}

bool readDrumKitFile(const std::string& path, std::string& text)
{
    text.clear();
    std::unique_ptr<Z5File> file(Z5File::open(path.c_str(), false));
    if (file == nullptr) {
        Z5Log(LogLevel::kError, "DrumSynth: kit file \"%s\" did not open; the part keeps what it had", path.c_str());
        return false;
    }
    std::int64_t size = file->getSize();
    if (size > DrumKit::kMaxFileBytes) {
        Z5Log(LogLevel::kError, "DrumSynth: the kit file \"%s\" is larger than %lld bytes; it is not read", path.c_str(),
              static_cast<long long>(DrumKit::kMaxFileBytes));
        return false;
    }
    // An empty file is a successful read with empty text, so its parser still runs and marks the
    // file as read.
    if (size <= 0)
        return true;
    std::unique_ptr<std::uint8_t[]> bytes(Z5File::readBlock(file.get(), &size, 0));
    if (bytes == nullptr) {
        Z5Log(LogLevel::kError, "DrumSynth: kit file \"%s\" could not be read; the part keeps what it had", path.c_str());
        return false;
    }
    text.assign(reinterpret_cast<const char*>(bytes.get()), static_cast<std::size_t>(size));
    return true;
}

// For folder "kits", instrument "a" and model "b" the paths are "kits/a/b.adss" and
// "kits/a/b.adsm". The files are independent: if one fails to load, its parser does not run and
// its flag stays false, while the other is still read.
void DrumKit::read(const std::string& folder, const char* instrument, const char* model)
{
    clear();
    const std::string base = folder + "/" + instrument + "/" + model;
    std::string text;
    auto reportDropped = [](const std::string& path, int dropped) {
        if (dropped > 0)
            Z5Log(LogLevel::kError, "DrumSynth: kit file \"%s\" has %d lines that do not read; they are skipped",
                  path.c_str(), dropped);
    };
    if (readDrumKitFile(base + ".adss", text))
        reportDropped(base + ".adss", parseParameters(text.data(), static_cast<std::int64_t>(text.size())));
    if (readDrumKitFile(base + ".adsm", text))
        reportDropped(base + ".adsm", parseMacros(text.data(), static_cast<std::int64_t>(text.size())));
}

} // namespace Ysk::Z5M
