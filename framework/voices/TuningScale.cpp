/*
 * Maps notes to frequencies and back for a scale given as ratios over one repeating period, tied
 * to a base note and its frequency. Scales come from equal temperament, Scala text or JSON state;
 * the latter two are parsed into temporaries and checked by isValidRatioList, so a refused one
 * changes nothing. rebuild then derives the period, the step count and the frequency table that
 * the lookups read, and has to follow a change of ratios or base. Notes and frequencies beyond the
 * table are folded into it by whole periods.
 */
#include "framework/voices/TuningScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

namespace Vudarar {

const char* const TuningScale::kDefaultName = "Equal Temperament";
const char* const TuningScale::kDefaultDescription = "A440";

namespace {

constexpr char kCommentMark = '!';
constexpr float kCentsPerStepOfDefault = 100.0f;
constexpr float kCentsToNotes = 0.01f;
constexpr float kNotesToCents = 100.0f;
// A result of getNoteFromFrequency's periodic folding is corrected by at most
// this many single steps after the logarithm has placed it.
constexpr int kFoldCorrections = 2;

// Carriage return counts as a blank, so count and pitch lines from files with CRLF endings read
// the same.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

// Rounds towards minus infinity, where / rounds towards zero: -1 / 12 gives 0, and the differing
// signs lower it to -1. formulaFrequency needs this for a remainder that is never negative.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Reads a leading decimal integer the way "%d" does after its blanks: an
// optional sign, then digits; anything after them is left alone.
bool parseLeadingInt(std::string_view text, int& out, std::size_t* consumed = nullptr)
{
    std::size_t start = 0;
    bool negative = false;
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) {
        negative = text[start] == '-';
        ++start;
    }
    std::int64_t magnitude = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, magnitude);
    // from_chars takes a minus sign itself, so the test for a negative magnitude refuses doubled
    // signs such as "--5" and "+-5".
    if (result.ec != std::errc() || magnitude < 0)
        return false;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(value);
    if (consumed != nullptr)
        *consumed = static_cast<std::size_t>(result.ptr - text.data());
    return true;
}

bool parseLeadingFloat(std::string_view text, float& out)
{
    std::size_t start = 0;
    if (!text.empty() && text[0] == '+')
        start = 1;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), out);
    return result.ec == std::errc();
}

// One pitch line of a scale file, classified by its first token only.
bool parsePitch(std::string_view line, float& ratio)
{
    std::size_t begin = 0;
    while (begin < line.size() && isBlank(line[begin]))
        ++begin;
    std::size_t end = begin;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    const std::string_view token = line.substr(begin, end - begin);
    if (token.empty())
        return false;

    // A dot marks cents, a slash a fraction, anything else a whole ratio. With 1200 cents to a
    // factor of two, "700.0" gives 2^(700/1200), about 1.498, "3/2" gives 1.5 and "2" gives 2.0,
    // while "2.0" would be just two cents.
    if (token.find('.') != std::string_view::npos) {
        float cents = 0.0f;
        if (!parseLeadingFloat(token, cents))
            return false;
        ratio = std::exp2(cents / TuningScale::kCentsPerPeriodOfTwo);
        return true;
    }
    if (token.find('/') != std::string_view::npos) {
        int numerator = 0;
        int denominator = 0;
        std::size_t consumed = 0;
        if (!parseLeadingInt(token, numerator, &consumed))
            return false;
        if (consumed >= token.size() || token[consumed] != '/')
            return false;
        if (!parseLeadingInt(token.substr(consumed + 1), denominator))
            return false;
        if (numerator < 1 || denominator < 1)
            return false;
        ratio = static_cast<float>(numerator) / static_cast<float>(denominator);
        return true;
    }
    int whole = 0;
    if (!parseLeadingInt(token, whole))
        return false;
    ratio = static_cast<float>(whole);
    return true;
}

bool parseCountLine(std::string_view line, int& count)
{
    std::size_t begin = 0;
    while (begin < line.size() && isBlank(line[begin]))
        ++begin;
    return parseLeadingInt(line.substr(begin), count);
}

// Parses the Scala text into `description` and `ratios` (degree 0 included).
bool parseScala(const std::string& text, std::string& description, std::vector<float>& ratios)
{
    enum class Stage { Description, Count, Pitches };
    Stage stage = Stage::Description;
    int expected = 0;
    std::vector<float> pitches;

    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t lineEnd = text.find('\n', position);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        // The view points into `text`, so pitch and count lines are parsed without a copy. A final
        // newline sets `position` to the text's size and ends the loop, so it adds no empty line
        // to the pitches.
        const std::string_view line(text.data() + position, lineEnd - position);
        position = lineEnd + 1;

        if (!line.empty() && line[0] == kCommentMark)
            continue;
        switch (stage) {
        case Stage::Description:
            description.assign(line.data(), line.size());
            if (!description.empty())
                stage = Stage::Count;
            break;
        case Stage::Count:
            if (!parseCountLine(line, expected) || expected < 0)
                return false;
            if (expected > 0)
                stage = Stage::Pitches;
            break;
        case Stage::Pitches: {
            float ratio = 0.0f;
            if (!parsePitch(line, ratio))
                return false;
            pitches.push_back(ratio);
            if (pitches.size() > static_cast<std::size_t>(expected))
                return false;
            break;
        }
        }
    }
    if (stage != Stage::Pitches || pitches.size() != static_cast<std::size_t>(expected))
        return false;
    ratios.clear();
    ratios.reserve(pitches.size() + 1);
    // The file's pitches start at degree 1, so 12 of them give 13 ratios; the last one is the
    // period.
    ratios.push_back(1.0f);
    ratios.insert(ratios.end(), pitches.begin(), pitches.end());
    return true;
}

bool isFractionNumber(const picojson::value& value)
{
    return value.is<double>() && !value.is<std::int64_t>();
}

} // namespace

TuningScale::TuningScale() { setEqualTemperament(); }

const TuningScale& TuningScale::getDefault()
{
    static const TuningScale scale;
    return scale;
}

namespace {
// The default scale allocates its tables when built. Build it while the program (or the
// plug-in library) loads, so that no module's first note builds it on the audio thread.
const bool defaultScaleBuiltAtLoad = (TuningScale::getDefault(), true);
} // namespace

// Two ratios give at least one step, so the divisions by stepsPerPeriod are defined, and a last
// ratio above 1 gives a period whose logarithm is positive, which getNoteFromFrequency divides by.
// Ratios in between may stand in any order.
bool TuningScale::isValidRatioList(const std::vector<float>& candidate)
{
    if (candidate.size() < 2)
        return false;
    for (const float ratio : candidate) {
        if (!std::isfinite(ratio))
            return false;
    }
    return candidate.back() > 1.0f;
}

void TuningScale::setEqualTemperament()
{
    std::vector<float> equal;
    equal.reserve(kDefaultStepsPerPeriod + 1);
    for (int i = 0; i <= kDefaultStepsPerPeriod; ++i)
        equal.push_back(std::exp2(static_cast<float>(i) * kCentsPerStepOfDefault / kCentsPerPeriodOfTwo));
    ratios = std::move(equal);
    name = kDefaultName;
    description = kDefaultDescription;
    baseNote = kDefaultBaseNote;
    baseFrequency = kDefaultBaseFrequency;
    rebuild();
}

bool TuningScale::loadScaleFile(const std::string& path, bool rebuildTable)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string text;
    char buffer[4096];
    // The last block is usually short, and read then reports failure though bytes arrived; gcount
    // keeps them. The next read gets 0 and ends the loop. Checking the size per block stops at
    // most 4096 bytes past the limit.
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (text.size() > kMaxScaleFileBytes)
            return false;
    }
    if (file.bad())
        return false;
    return loadScaleText(text, std::filesystem::path(path).filename().string(), rebuildTable);
}

bool TuningScale::loadScaleText(const std::string& text, const std::string& scaleName, bool rebuildTable)
{
    std::string newDescription;
    std::vector<float> newRatios;
    if (!parseScala(text, newDescription, newRatios) || !isValidRatioList(newRatios))
        return false;
    ratios.swap(newRatios);
    description.swap(newDescription);
    name = scaleName;
    // Without the rebuild, period, stepsPerPeriod and the table still describe the previous
    // ratios. The caller must then call setBase or setBaseNote before any lookup; setBaseFrequency
    // serves too, but only with a finite positive value, since it returns early otherwise.
    if (rebuildTable)
        rebuild();
    return true;
}

void TuningScale::setBaseNote(int note)
{
    baseNote = note;
    rebuild();
}

void TuningScale::setBaseFrequency(float hertz)
{
    if (!std::isfinite(hertz) || hertz <= 0.0f)
        return;
    baseFrequency = hertz;
    rebuild();
}

// Takes both values with a single refill of the table. An unusable frequency is dropped, but the
// note is still taken and the table rebuilt, whereas setBaseFrequency would do nothing.
void TuningScale::setBase(int note, float hertz)
{
    baseNote = note;
    if (std::isfinite(hertz) && hertz > 0.0f)
        baseFrequency = hertz;
    rebuild();
}

double TuningScale::formulaFrequency(std::int64_t note) const
{
    const std::int64_t steps = stepsPerPeriod;
    const std::int64_t k = note - static_cast<std::int64_t>(baseNote);
    // Splits the distance from the base note into whole periods and a degree. With base note 69
    // and 12 steps, note 68 gives k = -1, q = -1 and r = 11: one period down, eleven steps up.
    const std::int64_t q = floorDiv(k, steps);
    const std::int64_t r = k - q * steps;
    return std::pow(static_cast<double>(period), static_cast<double>(q)) * static_cast<double>(baseFrequency)
        * static_cast<double>(ratios[static_cast<std::size_t>(r)]);
}

void TuningScale::rebuild()
{
    period = ratios.back();
    inversePeriod = 1.0f / period;
    stepsPerPeriod = static_cast<int>(ratios.size()) - 1;
    inverseSteps = 1.0f / static_cast<float>(stepsPerPeriod);
    for (int n = 0; n < kNumNotes; ++n)
        frequencies[static_cast<std::size_t>(n)] = computeNoteFrequency(n);
}

float TuningScale::computeNoteFrequency(int note) const
{
    const double f = formulaFrequency(note);
    // The comparison is negated so that NaN, for which it is false, ends at kMinFrequency too.
    if (!(f >= kMinFrequency))
        return kMinFrequency;
    if (f > kMaxFrequency)
        return kMaxFrequency;
    return static_cast<float>(f);
}

float TuningScale::interpolateTable(float note) const
{
    const int i = std::clamp(static_cast<int>(std::floor(note)), 0, kHighestNote);
    const float f0 = frequencies[static_cast<std::size_t>(i)];
    // The last note has no neighbour above, so it serves as its own. Between notes the line is
    // straight in hertz: halfway from 440 to 466.16 lies 453.08, not the geometric mean.
    const float f1 = i == kHighestNote ? f0 : frequencies[static_cast<std::size_t>(i + 1)];
    return f0 + (f1 - f0) * (note - static_cast<float>(i));
}

float TuningScale::interpolateByFormula(double note) const
{
    const double i = std::floor(note);
    const double f0 = formulaFrequency(static_cast<std::int64_t>(i));
    const double f1 = formulaFrequency(static_cast<std::int64_t>(i) + 1);
    return static_cast<float>(f0 + (f1 - f0) * (note - i));
}

float TuningScale::getNoteFrequency(float note) const
{
    if (std::isnan(note))
        return baseFrequency;
    if (note >= 0.0f && note <= static_cast<float>(kHighestNote))
        return interpolateTable(note);
    if (std::isinf(note))
        return note > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;

    // Fold by whole periods into the table: the number of periods comes from
    // one floor division instead of one step per period.
    const double steps = stepsPerPeriod;
    const double x = note;
    // Takes the fewest periods that reach the table. With 12 steps and a highest note of 127, note
    // 128 gives 1 period and folds to 116, and note -1 gives -1 and folds to 11; the factor,
    // period^1 or period^-1, undoes the fold.
    const double periods = x < 0.0 ? -std::ceil(-x / steps) : std::ceil((x - kHighestNote) / steps);
    const double folded = x - periods * steps;
    const double factor = std::pow(static_cast<double>(period), periods);
    if (folded < 0.0 || folded > kHighestNote) {
        // A scale with more steps per period than the table has notes.
        if (std::abs(x) < static_cast<double>(std::numeric_limits<std::int32_t>::max()))
            return interpolateByFormula(x);
        return x > 0.0 ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    return static_cast<float>(static_cast<double>(interpolateTable(static_cast<float>(folded))) * factor);
}

float TuningScale::getNoteFrequencyByte(std::uint8_t note) const
{
    if (note < kNumNotes)
        return frequencies[note];
    return getNoteFrequency(static_cast<float>(note));
}

float TuningScale::getRatioAt(float degree) const
{
    const int last = stepsPerPeriod;
    if (!(degree > 0.0f))
        return ratios[0];
    if (degree >= static_cast<float>(last))
        return ratios[static_cast<std::size_t>(last)];
    const int i = static_cast<int>(std::floor(degree));
    const float r0 = ratios[static_cast<std::size_t>(i)];
    const float r1 = ratios[static_cast<std::size_t>(i + 1)];
    return r0 + (r1 - r0) * (degree - static_cast<float>(i));
}

float TuningScale::searchTable(float hertz) const
{
    // A linear scan, because ratios may stand in any order and the table need not rise throughout.
    // The first rising pair that encloses the value wins; equal or falling pairs never match, so
    // f1 - f0 is not zero.
    for (int i = 0; i < kHighestNote; ++i) {
        const float f0 = frequencies[static_cast<std::size_t>(i)];
        const float f1 = frequencies[static_cast<std::size_t>(i + 1)];
        if (f0 <= hertz && hertz < f1)
            return static_cast<float>(i) + (hertz - f0) / (f1 - f0);
    }
    if (hertz == frequencies[kHighestNote])
        return static_cast<float>(kHighestNote);
    return 0.0f;
}

float TuningScale::getNoteFromFrequency(float hertz) const
{
    if (std::isnan(hertz))
        return 0.0f;
    // Minus infinity also ends here, so the next test sees only plus infinity. NaN has to be
    // caught first, as this comparison is false for it.
    if (hertz < kMinFrequency)
        return kNoteBelowMinFrequency;
    if (std::isinf(hertz))
        return std::numeric_limits<float>::infinity();

    const double lowest = frequencies[0];
    const double highest = frequencies[kHighestNote];
    const double p = period;
    double f = hertz;
    double shift = 0.0;
    if (f < lowest || f > highest) {
        // Fold by whole periods: the fewest periods that bring f to or past the
        // near end of the table.
        const bool below = f < lowest;
        const double distance = below ? lowest / f : f / highest;
        // With a period of 2 and a top of 12543.85 Hz, 30000 Hz is 2.39 times too high; its base-2
        // logarithm is 1.26, so 2 periods bring it down to 7500 Hz and shift becomes +24 for 12
        // steps.
        double periods = std::max(1.0, std::ceil(std::log(distance) / std::log(p)));
        auto folded = [&](double n) { return below ? f * std::pow(p, n) : f / std::pow(p, n); };
        auto reached = [&](double n) { return below ? folded(n) >= lowest : folded(n) <= highest; };
        for (int i = 0; i < kFoldCorrections && !reached(periods); ++i)
            periods += 1.0;
        // Rounding in the logarithms can place the count one off, as when an exact factor of 2
        // comes out just above 1 and rounds up to 2; this loop takes the surplus period back, the
        // one before adds a missing one.
        for (int i = 0; i < kFoldCorrections && periods > 1.0 && reached(periods - 1.0); ++i)
            periods -= 1.0;
        f = folded(periods);
        shift = (below ? -periods : periods) * stepsPerPeriod;
        // A table narrower than one period cannot hold the folded value.
        if (f < lowest)
            f = lowest;
        else if (f > highest)
            f = highest;
    }
    return static_cast<float>(static_cast<double>(searchTable(static_cast<float>(f))) + shift);
}

// Measures the interval upwards from note 0. A negative one is the reciprocal of its positive
// twin: if 12 notes give 2, -12 give 0.5.
float TuningScale::getIntervalRatio(float notes) const
{
    if (notes == 0.0f)
        return 1.0f;
    if (notes > 0.0f)
        return getNoteFrequency(notes) / frequencies[0];
    return frequencies[0] / getNoteFrequency(-notes);
}

void TuningScale::transposeByRatio(int& note, float& cents, float ratio) const
{
    const float f = getNoteFrequency(static_cast<float>(note) + cents * kCentsToNotes) * ratio;
    const float n = getNoteFromFrequency(f);
    // Leaves note and cents as they were when the result fits no int; the limit, as a float, is
    // 2^31, so the cast below stays in range.
    if (!std::isfinite(n) || std::abs(n) >= static_cast<float>(std::numeric_limits<int>::max()))
        return;
    // The cast truncates towards zero, so below note 0 the cents are negative: -0.25 becomes note
    // 0 and -25 cents. A cent here is a hundredth of a scale step.
    const int whole = static_cast<int>(n);
    note = whole;
    cents = (n - static_cast<float>(whole)) * kNotesToCents;
}

void TuningScale::getState(picojson::value& value)
{
    picojson::object object;
    object["name"] = picojson::value(name);
    object["description"] = picojson::value(description);
    object["baseNote"] = picojson::value(static_cast<std::int64_t>(baseNote));
    object["baseFrequency"] = picojson::value(static_cast<double>(baseFrequency));
    picojson::array tunings;
    tunings.reserve(ratios.size());
    for (const float ratio : ratios)
        tunings.emplace_back(static_cast<double>(ratio));
    object["tunings"] = picojson::value(std::move(tunings));
    value = picojson::value(std::move(object));
}

bool TuningScale::setState(const picojson::value& value)
{
    if (!value.is<picojson::object>())
        return false;
    const auto& object = value.get<picojson::object>();
    auto member = [&](const char* key) -> const picojson::value* {
        const auto found = object.find(key);
        return found == object.end() ? nullptr : &found->second;
    };

    // Starting from the current values lets absent keys keep them. Nothing is stored until the
    // last check has passed, so a refusal leaves the scale unchanged.
    std::string newName = name;
    std::string newDescription = description;
    int newBaseNote = baseNote;
    float newBaseFrequency = baseFrequency;
    std::vector<float> newRatios = ratios;

    if (const auto* v = member("name"); v != nullptr && v->is<std::string>())
        newName = v->get<std::string>();
    if (const auto* v = member("description"); v != nullptr && v->is<std::string>())
        newDescription = v->get<std::string>();
    // A note held as anything but an integer is passed over and the current one stays, while a
    // baseFrequency of another type refuses the whole state.
    if (const auto* v = member("baseNote"); v != nullptr && v->is<std::int64_t>()) {
        const std::int64_t note = v->get<std::int64_t>();
        if (note < std::numeric_limits<int>::min() || note > std::numeric_limits<int>::max())
            return false;
        newBaseNote = static_cast<int>(note);
    }
    if (const auto* v = member("baseFrequency"); v != nullptr) {
        if (!v->is<double>())
            return false;
        const double hertz = v->is<std::int64_t>() ? static_cast<double>(v->get<std::int64_t>()) : v->get<double>();
        newBaseFrequency = static_cast<float>(hertz);
        if (!std::isfinite(newBaseFrequency) || newBaseFrequency <= 0.0f)
            return false;
    }
    if (const auto* v = member("tunings"); v != nullptr) {
        if (!v->is<picojson::array>())
            return false;
        const auto& entries = v->get<picojson::array>();
        if (entries.size() < kMinStoredRatios)
            return false;
        newRatios.clear();
        newRatios.reserve(entries.size());
        for (const auto& entry : entries) {
            if (!isFractionNumber(entry))
                return false;
            newRatios.push_back(static_cast<float>(entry.get<double>()));
        }
        if (!isValidRatioList(newRatios))
            return false;
    }

    name.swap(newName);
    description.swap(newDescription);
    baseNote = newBaseNote;
    baseFrequency = newBaseFrequency;
    ratios.swap(newRatios);
    rebuild();
    return true;
}

} // namespace Vudarar
