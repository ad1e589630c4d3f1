#pragma once
// A parameter's value type: maps the stored normalised value (0..1) to the plain value,
// to text with a unit and back, and knows its steps. Immutable once built, so any thread
// may use a type; text is always written into the caller's buffer of `capacity` bytes.

#include "dsp/base/FourCharCode.h"

#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

class vqParameterType;

// One row of a module's static descriptor table; the row number is the parameter index.
struct vqParameterInfo {
    const char* id;               // stable identifier, for stored state and findParameter
    const char* name;             // display name; null for text-valued parameters
    const vqParameterType* type;  // null for text-valued parameters
    const char* help;             // optional help text
    std::uint32_t index;
    std::uint32_t hint;           // 0, a panel group 1..22, or one of ParameterHint
    float defaultValue;           // normalised
    std::uint32_t flags;
};

namespace ParameterHint {
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kButton = fourCharCode("butn"); // momentary: the value is an event
constexpr std::uint32_t kText = fourCharCode("text");   // set and read as a data block; no type
constexpr std::uint32_t kOffset = fourCharCode("offs");
} // namespace ParameterHint

// Kind codes answered by getKind.
namespace ParameterKind {
constexpr int kBase = 0;
constexpr int kFloat = 1;
constexpr int kSquared = 2;
constexpr int kBiSquared = 3;
constexpr int kPower = 4;
constexpr int kPot = 5;
constexpr int kDecibels = 6;
constexpr int kCutBoost = 7;
constexpr int kExp = 8;
constexpr int kSec = 9;
constexpr int kInt = 10;
constexpr int kPercent = 11;
constexpr int kBiPercent = 12;
constexpr int kPan = 13;
constexpr int kOnOff = 14;
constexpr int kOff123 = 15;
constexpr int kNote = 16;
constexpr int kString = 17;
} // namespace ParameterKind

class vqParameterType {
public:
    static constexpr float kFineIncrement = 0.005f;
    static constexpr float kCoarseIncrement = 0.05f;
    static constexpr int kCoarseMode = 2; // nudge mode that takes the coarse increment

    vqParameterType(const char* format, const char* unit, int stepOffset = 0, int stepCount = 0,
                    bool displayFlag = true)
        : format(format), unit(unit), stepOffset(stepOffset), stepCount(stepCount), displayFlag(displayFlag)
    {
    }
    virtual ~vqParameterType() = default;
    vqParameterType(const vqParameterType&) = delete;
    vqParameterType& operator=(const vqParameterType&) = delete;

    // The value's text without unit; the base writes an empty text.
    virtual void formatValue(char* out, std::size_t capacity, float v) const;
    // The unit text (empty when there is none); overrides may choose it from v.
    virtual void getUnit(char* out, std::size_t capacity, float v) const;
    // formatValue, then, when that is not empty, one space and the unit.
    virtual void formatValueWithUnit(char* out, std::size_t capacity, float v) const;
    virtual int toStep(float v) const;
    virtual float fromStep(int step) const;
    // Typed text to a normalised value, starting from `current`; the base answers current.
    virtual float parseValue(const char* text, float current) const;
    virtual float toPlain(float v) const;
    virtual float nudge(float v, int steps, int mode) const;
    virtual int getNumSteps() const { return stepCount; }
    virtual int getStepOffset() const { return stepOffset; }
    virtual const char* const* getValueNames(int* count) const;
    virtual bool getDisplayFlag() const { return displayFlag; }
    virtual void setDisplayFlag(bool flag) { displayFlag = flag; }
    virtual float getRangeLow() const { return 0.0f; }
    virtual float getRangeHigh() const { return 1.0f; }
    virtual const char* getFormat() const { return format; }
    virtual const char* getUnitText() const { return unit; }
    virtual int getKind() const { return ParameterKind::kBase; }

    // A new array copy of a non-empty text (release with delete[]); null for null or empty.
    static char* copyText(const char* text);

protected:
    const char* format;
    const char* unit;
    int stepOffset;
    int stepCount;
    bool displayFlag;
};

} // namespace Ysk::Z5M
