/*
 * Parses the text of an SFZ map in one pass and makes zones of the regions whose sample loads. The
 * scanner gathers characters into a token until '>' or '=' tells whether it was a header or an
 * opcode; values go to either the group record or the region record, and a region starts as a copy
 * of its group. A region is complete only when the next region or group header or the end of the
 * text is reached, so that is when its sample is loaded and its zone built.
 */
#include "dsp/content/SampleMapSFZ.h"

#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/content/SampleMapFolder.h"

#include <cmath>

namespace Ysk::Z5M {
namespace SampleMapSFZHelpers {

constexpr int kSemitonesPerOctave = 12;
constexpr int kDigitBase = 10;
// Semitones of the note letters a to g above c.
constexpr int kLetterSemitones[] = { 9, 11, 0, 2, 4, 5, 7 };

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool endsSampleValue(char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\0'; }
// Control characters other than tab end a comment.
bool endsComment(char c) { return static_cast<unsigned char>(c) < ' ' && c != '\t'; }

const char* skipSpaces(const char* at, const char* end)
{
    while (at < end && isSpace(*at))
        ++at;
    return at;
}

} // namespace SampleMapSFZHelpers

int SampleMapSFZ::readKey(const char** at, const char* end)
{
    using namespace SampleMapSFZHelpers;
    const char* p = *at;
    int letter = 0;
    bool hasLetter = false;
    if (p < end) {
        // Setting bit 0x20 folds upper case to lower, so C4 and c4 read alike.
        const char lower = static_cast<char>(*p | 0x20);
        if (lower >= 'a' && lower <= 'g') {
            letter = kLetterSemitones[lower - 'a'];
            hasLetter = true;
            ++p;
            if (p < end && *p == '#') {
                ++letter;
                ++p;
            } else if (p < end && *p == 'b') {
                --letter;
                ++p;
            }
        }
    }
    int number = 0;
    bool negative = false;
    for (; p < end; ++p) {
        if (isDigit(*p))
            number = number * kDigitBase + (*p - '0');
        else if (*p == '-')
            negative = !negative;
        else
            break;
        if (number > kDefaultHighValue * kDigitBase)
            number = kDefaultHighValue * kDigitBase; // already off every range; long digit runs cannot overflow
    }
    *at = p;
    if (negative)
        number = -number;
    // c4 gives 0 + 12 * (4 + 1) = 60, a#3 gives 10 + 48 = 58 and c-1 gives 0; without a letter the
    // number is the key itself.
    return !hasLetter ? number : letter + kSemitonesPerOctave * (number + 1);
}

float SampleMapSFZ::readFloat(const char** at, const char* end)
{
    using namespace SampleMapSFZHelpers;
    const char* p = *at;
    double value = 0.0;
    // 0 during the whole-number part, then the weight of the next decimal digit: -3.25 builds 3,
    // 3.2, 3.25 and gets its sign at the end. A second point ends the number.
    double scale = 0.0;
    bool negative = false;
    for (; p < end; ++p) {
        if (isDigit(*p)) {
            if (scale == 0.0)
                value = value * kDigitBase + (*p - '0');
            else {
                value += (*p - '0') * scale;
                scale /= kDigitBase;
            }
        } else if (*p == '.' && scale == 0.0) {
            scale = 1.0 / kDigitBase;
        } else if (*p == '-') {
            negative = !negative;
        } else {
            break;
        }
    }
    *at = p;
    return static_cast<float>(negative ? -value : value);
}

SampleMapSFZ::SampleMapSFZ(const char* mapName, std::uint8_t* text, std::int64_t textSize, content* contentLoader)
    : SampleMap(mapName, nullptr, 0, nullptr)
    , loader(contentLoader)
    , folder(mapFolder(mapName))
{
    if (text != nullptr && textSize > 0) {
        const char* begin = reinterpret_cast<const char*>(text);
        read(begin, begin + textSize);
    }
    freeContentData(text);
}

void SampleMapSFZ::read(const char* text, const char* end)
{
    Record group;
    Record region;
    // Opcodes ahead of the first header land in the region record.
    Record* current = &region;
    const char* tokenStart = text;
    const char* p = text;
    while (p < end && *p != '\0') {
        const char c = *p;
        // The cast keeps bytes above 127 inside tokens where char is signed.
        if (static_cast<unsigned char>(c) < '!') {
            tokenStart = ++p;
        } else if (c == '>') {
            const std::string token(tokenStart, p + 1);
            if (token == "<region>") {
                // The finished region must be built before the copy overwrites it. The copy also
                // carries a sample set in the group, so a region need not name one itself.
                buildZone(region);
                region = group;
                current = &region;
            } else if (token == "<group>") {
                buildZone(region);
                group = Record();
                // Without this reset, the build at the next header or at the end of the text would
                // make the same zone again.
                region = Record();
                current = &group;
            }
            tokenStart = ++p;
        } else if (c == '=') {
            // The '=' stays in the token because the names compared in readValue() include it.
            const std::string opcode(tokenStart, p + 1);
            p = readValue(*current, opcode, p + 1, end);
            tokenStart = p;
        } else if (c == '/') {
            // Slashes inside a sample path don't get here, since readValue() consumes that value
            // whole.
            while (p < end && !SampleMapSFZHelpers::endsComment(*p))
                ++p;
            tokenStart = p;
        } else {
            ++p;
        }
    }
    buildZone(region);
}

const char* SampleMapSFZ::readValue(Record& record, const std::string& opcode, const char* at, const char* end)
{
    struct KeyField {
        const char* name;
        int Record::*field;
    };
    static const KeyField kKeyFields[] = {
        { "lokey=", &Record::lowKey },         { "hikey=", &Record::highKey },     { "lovel=", &Record::lowVelocity },
        { "hivel=", &Record::highVelocity },   { "transpose=", &Record::transpose }, { "pitch_keycenter=", &Record::keyCenter },
    };
    struct FloatField {
        const char* name;
        float Record::*field;
    };
    static const FloatField kFloatFields[] = {
        { "tune=", &Record::tune }, { "volume=", &Record::volume }, { "pitch_keytrack=", &Record::keyTrack },
    };

    const char* value = SampleMapSFZHelpers::skipSpaces(at, end);
    if (opcode == "key=") {
        const int key = readKey(&value, end);
        // Sets all three fields, so a later lokey, hikey or pitch_keycenter replaces its part,
        // while an earlier one is lost.
        record.lowKey = record.highKey = record.keyCenter = key;
        return value;
    }
    for (const auto& field : kKeyFields) {
        if (opcode == field.name) {
            record.*field.field = readKey(&value, end);
            return value;
        }
    }
    for (const auto& field : kFloatFields) {
        if (opcode == field.name) {
            record.*field.field = readFloat(&value, end);
            return value;
        }
    }
    if (opcode != "sample=")
        return at; // unknown: scanning goes on in its value

    // The value may hold spaces and '='; an '=' after a space starts the next opcode,
    // which begins after the last space before it.
    const char* valueEnd = value;
    const char* lastSpace = nullptr;
    // In "sample=Grand Piano.wav lokey=60" the '=' of lokey sends valueEnd back to the space
    // before it, which leaves "Grand Piano.wav" and lets the caller read lokey= next. In
    // "sample=a=b.wav" no space came before the second '=', so it stays in the name.
    while (valueEnd < end && !SampleMapSFZHelpers::endsSampleValue(*valueEnd)) {
        if (*valueEnd == ' ')
            lastSpace = valueEnd;
        else if (*valueEnd == '=' && lastSpace != nullptr) {
            valueEnd = lastSpace;
            break;
        }
        ++valueEnd;
    }
    const char* trimmed = valueEnd;
    // Removes spaces left before the next opcode or the line's end; the returned position stays
    // untrimmed.
    while (trimmed > value && trimmed[-1] == ' ')
        --trimmed;
    record.sample.assign(value, trimmed);
    record.hasSample = true;
    return valueEnd;
}

void SampleMapSFZ::buildZone(const Record& record)
{
    if (!record.hasSample || loader == nullptr)
        return;
    Sample* sample = loadMapSample(*loader, folder, record.sample);
    if (sample == nullptr)
        return;
    auto* zone = new SampleZone;
    zone->sample = sample;
    zone->rootKey = record.keyTrack != 0.0f ? record.keyCenter : 0;
    // Cents become semitones before the transpose, already in semitones, is added.
    zone->tune = record.tune / kCentsPerSemitone + static_cast<float>(record.transpose);
    // Decibels become a linear factor: a volume of 0 gives a gain of 1.
    zone->gain = std::pow(10.0f, record.volume / kDecibelsPerDecade);
    zone->pan = 0.0f;
    zone->lowKey = static_cast<std::int8_t>(record.lowKey & 0xFF);
    zone->highKey = static_cast<std::int8_t>(record.highKey & 0xFF);
    zone->lowVelocity = static_cast<std::int8_t>(record.lowVelocity & 0xFF);
    zone->highVelocity = static_cast<std::int8_t>(record.highVelocity & 0xFF);
    zones.insert(zone);
}

} // namespace Ysk::Z5M
