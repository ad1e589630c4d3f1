/*
 * Converts whole-number settings between a normalised value, a step and text. Display takes the
 * step from toStep and writes it as a number, a switch state, a note name or a list entry; typed
 * text goes the other way, and the integer, numbered and note types clamp the step to their range.
 * Note display and note parsing share one static octave offset, so changing it affects all note
 * types at once.
 */
#include "dsp/base/parameters/vqSteppedTypes.h"

#include "dsp/base/parameters/ValueText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr int kVqSteppedTypesSemitonesPerOctave = 12;
constexpr const char* kNoteNames[kVqSteppedTypesSemitonesPerOctave] = { "C", "C#", "D", "D#", "E", "F",
                                                           "F#", "G", "G#", "A", "A#", "B" };
// Semitones of the letters A to G.
constexpr int kVqSteppedTypesLetterSemitones[7] = { 9, 11, 0, 2, 4, 5, 7 };
constexpr const char* kNoNoteText = "-";

// Rounds down where C++ division truncates towards zero: -1 / 12 has quotient 0 and a remainder,
// so the answer is -1, while -12 / 12 divides evenly and stays -1.
int floorDivide(int a, int b)
{
    const int quotient = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? quotient - 1 : quotient;
}

char lower(char c)
{
    // std::tolower takes only unsigned char values and EOF, so a negative char must be converted
    // first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

// Int ----------------------------------------------------------------------------------------

float vqParameterTypeInt::clampedFromStep(int step) const
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a negative stepCount leaves just stepOffset.
    return fromStep(std::clamp(step, stepOffset, stepOffset + std::max(stepCount, 0)));
}

void vqParameterTypeInt::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::writeFormatted(out, capacity, format, toStep(v));
    if (out != nullptr && capacity > 0)
        ValueText::removeZeroSign(out);
}

float vqParameterTypeInt::parseValue(const char* text, float current) const
{
    int step = toStep(current);
    ValueText::readInt(text, step);
    return clampedFromStep(step);
}

float vqParameterTypeInt::nudge(float v, int steps, int mode) const
{
    return fromStep(toStep(v) + steps * (mode == kCoarseMode ? coarseStep : 1));
}

// OnOff --------------------------------------------------------------------------------------

void vqParameterTypeOnOff::formatValue(char* out, std::size_t capacity, float v) const
{
    ValueText::copy(out, capacity, v > 0.5f ? "On" : "Off");
}

float vqParameterTypeOnOff::parseValue(const char* text, float current) const
{
    if (text == nullptr)
        return 0.0f;
    // One matching character decides, wherever it stands: "On" matches by its n and "10" by its 1,
    // while "Off" and "0" run to the end and give 0.
    for (const char* c = text; *c != 0; ++c)
        if (*c == 'N' || *c == 'n' || (*c >= '1' && *c <= '9'))
            return 1.0f;
    return 0.0f;
}

// Off123 -------------------------------------------------------------------------------------

void vqParameterTypeOff123::formatValue(char* out, std::size_t capacity, float v) const
{
    const int step = toStep(v);
    // In this type format holds the name of the lowest step, so it is copied as plain text and
    // numbers use their own "%d".
    if (step > stepOffset)
        ValueText::writeFormatted(out, capacity, "%d", step);
    else
        ValueText::copy(out, capacity, format);
}

float vqParameterTypeOff123::parseValue(const char* text, float current) const
{
    // Starts from 0, not from the current step: if readInt stores nothing, the clamp turns 0 into
    // the lowest step for a stepOffset of 0 or 1.
    int step = 0;
    ValueText::readInt(text, step);
    return clampedFromStep(step);
}

// Note ---------------------------------------------------------------------------------------

std::atomic<int> vqParameterTypeNote::octaveOffset { vqParameterTypeNote::kDefaultOctaveOffset };

void vqParameterTypeNote::formatValue(char* out, std::size_t capacity, float v) const
{
    const int step = toStep(v);
    // Tested before the octave offset, so these steps print the dash in number mode too.
    if (step >= kNoNoteFrom) {
        ValueText::copy(out, capacity, kNoNoteText);
        return;
    }
    const int offset = getOctaveOffset();
    if (offset == 0) {
        ValueText::writeFormatted(out, capacity, "%d", step);
        return;
    }
    // Floor division keeps names and octaves right for negative steps too.
    const int octave = floorDivide(step, kVqSteppedTypesSemitonesPerOctave);
    // Stays within 0..11 because octave was rounded down. Step 60 with offset 3 gives octave 5,
    // semitone 0 and 5 + 3 - 5 = 3, hence "C3".
    const int semitone = step - octave * kVqSteppedTypesSemitonesPerOctave;
    ValueText::writeFormatted(out, capacity, format, kNoteNames[semitone], octave + offset - kOctaveBase, step);
}

float vqParameterTypeNote::parseValue(const char* text, float current) const
{
    if (text == nullptr)
        return current;
    const char* c = text;
    while (ValueText::isSpace(*c))
        ++c;
    bool hasLetter = false;
    int semitone = 0;
    const char letter = lower(*c);
    if (letter >= 'a' && letter <= 'g') {
        hasLetter = true;
        semitone = kVqSteppedTypesLetterSemitones[letter - 'a'];
        ++c;
        if (*c == 'b') {
            --semitone;
            ++c;
        } else if (*c == '#') {
            ++semitone;
            ++c;
        }
    } else if (*c == '-' && stepOffset >= 0) {
        // Without negative steps a leading '-' cannot be a sign.
        hasLetter = true;
        ++c;
    }
    int number = kNoNumber;
    ValueText::readInt(c, number);
    // kNoNumber also marks that nothing was read, so a typed number of -99 or below keeps the
    // current value.
    if (number <= kNoNumber)
        return current;
    int note = number;
    if (hasLetter) {
        const int offset = getOctaveOffset();
        // With offset 0 the display shows bare numbers, but a typed name still needs an octave
        // reference, so the default is used.
        const int octaveOffsetUsed = offset > 0 ? offset : kDefaultOctaveOffset;
        // "Db3" with offset 3 has semitone 2 - 1 = 1 and gives (3 - 3) * 12 + 1 + 60 = 61.
        note = (number - octaveOffsetUsed) * kVqSteppedTypesSemitonesPerOctave + semitone + kMiddleNote;
    }
    return clampedFromStep(note);
}

// String -------------------------------------------------------------------------------------

vqParameterTypeString::vqParameterTypeString(const char* list, int count)
    : vqParameterTypeInt("%d", nullptr, 0, 0, 1)
{
    setValueNames(list, count);
}

// Frees the old names first, so pointers obtained earlier from getValueNames must not be used
// after this call.
void vqParameterTypeString::setValueNames(const char* list, int count)
{
    nameText.reset();
    names.reset();
    nameCount = 0;
    if (list == nullptr || count == 0)
        return;
    const std::size_t length = std::strlen(list);
    if (length > 0) {
        nameText = std::make_unique<char[]>(length + 1);
        std::memcpy(nameText.get(), list, length + 1);
        int separators = 0;
        for (std::size_t i = 0; i < length; ++i)
            separators += list[i] == kSeparator ? 1 : 0;
        nameCount = separators + 1;
        names = std::make_unique<const char*[]>(static_cast<std::size_t>(nameCount));
        int index = 0;
        names[index++] = nameText.get();
        for (std::size_t i = 0; i < length; ++i) {
            if (nameText[i] == kSeparator) {
                // Ends the previous name in place, so "Out|In" becomes two strings inside one
                // buffer.
                nameText[i] = 0;
                names[index++] = nameText.get() + i + 1;
            }
        }
    }
    // An empty list has no steps at all rather than a negative count.
    stepCount = count >= 0 ? count : std::max(nameCount - 1, 0);
}

void vqParameterTypeString::formatValue(char* out, std::size_t capacity, float v) const
{
    // A given count may exceed the number of names; steps without a name show as empty text.
    const int index = toStep(v);
    ValueText::copy(out, capacity, index >= 0 && index < nameCount ? names[index] : "");
}

const char* const* vqParameterTypeString::getValueNames(int* count) const
{
    if (count != nullptr)
        *count = nameCount;
    return names.get();
}

float vqParameterTypeString::parseValue(const char* text, float current) const
{
    if (text == nullptr)
        return current;
    while (ValueText::isSpace(*text))
        ++text;
    int bestScore = 0;
    int bestIndex = -1;
    for (int i = 0; i < nameCount; ++i) {
        const char* t = text;
        const char* n = names[i];
        bool wholeName = false;
        for (;;) {
            while (ValueText::isSpace(*t))
                ++t;
            while (ValueText::isSpace(*n))
                ++n;
            if (*n == 0) {
                wholeName = true;
                break;
            }
            if (*t == 0 || lower(*t) != lower(*n))
                break;
            ++t;
            ++n;
        }
        // Matched length counts double and a fully matched name adds one, so length decides first.
        // Typing "Saw" against "Saw|Saw 2" scores 7 and 6, which selects "Saw"; on equal scores
        // the earlier name stays.
        const int score = 2 * static_cast<int>(t - text) + (wholeName ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            bestIndex = i;
        }
    }
    return bestScore > 0 ? fromStep(bestIndex) : current;
}

} // namespace Ysk::Z5M
