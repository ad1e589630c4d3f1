/*
 * Turns tuning text into one flat block holding a period, 128 semitone offsets and a name. Both
 * readers start from a zeroed block and feed the text line by line to a lambda that keeps its
 * state in the reader's locals. They tolerate lines they cannot use, so a block comes back even
 * for empty text. Values go in and out through memcpy at byte offsets, which asks no alignment of
 * the char block.
 */
#include "dsp/content/Z5TuningTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Ysk::Z5M {

namespace {

// Calls visit(line) for every line ended by a line feed; empty lines are skipped, a trailing
// carriage return is dropped. A last line without a line feed is ignored.
template <typename Visit>
void forEachLine(const char* text, std::int64_t size, Visit&& visit)
{
    if (text == nullptr || size <= 0)
        return;
    std::string line;
    std::int64_t start = 0;
    for (std::int64_t i = 0; i < size; ++i) {
        if (text[i] != '\n')
            continue;
        line.assign(text + start, static_cast<std::size_t>(i - start));
        start = i + 1;
        // The line is read as C text: it ends at its first NUL.
        line.resize(std::strlen(line.c_str()));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            visit(line);
    }
}

char* newBlock(std::int32_t period)
{
    char* block = new char[Z5TuningTable::kBlockSize]();
    std::memcpy(block + Z5TuningTable::kPeriodOffset, &period, sizeof period);
    return block;
}

void setOffset(char* block, int note, float value)
{
    std::memcpy(block + Z5TuningTable::kOffsetsOffset + note * static_cast<int>(sizeof(float)), &value, sizeof value);
}

void setName(char* block, const char* text)
{
    char* name = block + Z5TuningTable::kNameOffset;
    std::memset(name, 0, Z5TuningTable::kNameCapacity);
    // At most 127 characters go over the cleared field, so its last byte stays the terminating
    // zero.
    std::strncpy(name, text, Z5TuningTable::kMaxNameLength);
}

} // namespace

std::int32_t Z5TuningTable::period(const char* block)
{
    std::int32_t value = 0;
    std::memcpy(&value, block + kPeriodOffset, sizeof value);
    return value;
}

float Z5TuningTable::offset(const char* block, int note)
{
    float value = 0.0f;
    if (note >= 0 && note < kNumOffsets)
        std::memcpy(&value, block + kOffsetsOffset + note * static_cast<int>(sizeof(float)), sizeof value);
    return value;
}

const char* Z5TuningTable::name(const char* block) { return block + kNameOffset; }

char* Z5TuningTable::readTun(char* text, std::int64_t* size)
{
    const std::int64_t length = size != nullptr ? *size : 0;
    char* block = newBlock(kNumOffsets);
    double base = 0.0;
    bool nameTaken = false;
    bool renameMarked = false;
    bool nameFixed = false;
    int highest = -1;

    forEachLine(text, length, [&](const std::string& line) {
        if (line.compare(0, 8, "basefreq") == 0) {
            float frequency = 0.0f;
            // Distance from note 0 in semitones: 16.351598 Hz is twice kNoteZeroHz, so base
            // becomes 12. Only note lines after this one get it.
            if (std::sscanf(line.c_str(), "basefreq=%f", &frequency) == 1 && frequency > 0.0f
                && std::isfinite(frequency))
                base = 12.0 * std::log2(frequency / kNoteZeroHz);
            return;
        }
        if (line[0] == ';') {
            if (static_cast<int>(line.size()) < kShortCommentLength) {
                renameMarked = true;
                return;
            }
            // The first long comment gives the name; a later one replaces it at most once, and
            // only after a short comment has marked the change.
            if (nameFixed || (nameTaken && !renameMarked))
                return;
            if (nameTaken)
                nameFixed = true; // a name that replaced an earlier one after a mark stays
            // The cut counts the leading semicolon that + 1 then skips, so up to 126 characters of
            // name remain.
            setName(block, line.substr(0, kMaxNameLength).c_str() + 1);
            nameTaken = true;
            renameMarked = false;
            return;
        }
        int note = 0;
        float cents = 0.0f;
        if (std::sscanf(line.c_str(), "note %d=%f", &note, &cents) != 2)
            return;
        // Cents count from note 0: "note 69=6950" gives 69.5 - 69, an offset of 0.5.
        const double deviation = cents * 0.01 - note;
        // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
        if (note < 0 || note >= kNumOffsets || !(deviation > -kMaxTunDeviation && deviation < kMaxTunDeviation))
            return;
        setOffset(block, note, static_cast<float>(deviation + base));
        highest = std::max(highest, note);
    });

    // With no note, or only note 0, the table keeps its 128 entries as they are.
    if (highest >= 1) {
        // Must run upwards, as later entries copy ones just written: with highest 12, entry 12
        // takes entry 0, then entry 24 takes entry 12.
        if (highest <= kNumOffsets - 2)
            for (int k = highest; k < kNumOffsets; ++k)
                setOffset(block, k, offset(block, k - highest));
        const std::int32_t period = highest;
        std::memcpy(block + kPeriodOffset, &period, sizeof period);
    }

    delete[] text;
    if (size != nullptr)
        *size = kBlockSize;
    return block;
}

char* Z5TuningTable::readScl(char* text, std::int64_t* size)
{
    const std::int64_t length = size != nullptr ? *size : 0;
    char* block = newBlock(0);
    enum class Stage { Name, Period, Degrees, Done };
    Stage stage = Stage::Name;
    int period = 0;
    int degree = 0;

    forEachLine(text, length, [&](const std::string& line) {
        if (line[0] == '!' || stage == Stage::Done)
            return;
        if (stage == Stage::Name) {
            setName(block, line.c_str());
            stage = Stage::Period;
            return;
        }
        if (stage == Stage::Period) {
            int count = 0;
            if (std::sscanf(line.c_str(), "%d", &count) == 1 && count > 0) {
                // The full count decides where reading stops, while the stored period is held to
                // 127: a count of 200 still reads through 200 degree lines.
                period = count;
                const std::int32_t stored = std::min(count, kNumOffsets - 1);
                std::memcpy(block + kPeriodOffset, &stored, sizeof stored);
                stage = Stage::Degrees;
            }
            return;
        }
        // A line counts as a degree even when its value is unusable, so those after it keep their
        // place. Entry 0 is never set and stays 0.
        ++degree;
        if (degree < kNumOffsets) {
            float a = 0.0f;
            float b = 0.0f;
            const int numbers = std::sscanf(line.c_str(), "%f/%f", &a, &b);
            double value = 0.0;
            // For degree 7, both 3/2 and 701.955 come to about 7.01955 semitones, hence an offset
            // of about 0.01955.
            if (numbers == 2 && a > 0.0f && b > 0.0f)
                value = 12.0 * std::log2(static_cast<double>(a) / b) - degree;
            else if (numbers == 1 && std::isfinite(a))
                value = a * 0.01 - degree;
            if (std::isfinite(value))
                setOffset(block, degree, static_cast<float>(value));
        }
        if (degree >= period)
            stage = Stage::Done;
    });

    delete[] text;
    if (size != nullptr)
        *size = kBlockSize;
    return block;
}

} // namespace Ysk::Z5M
