#pragma once
// Value types of whole-number settings: integers, switches, channel-like lists with a named
// lowest step, MIDI notes and lists of names. The step is stored through toStep/fromStep
// and a nudge moves by whole steps. Read-only after construction; any thread.

#include "dsp/base/parameters/vqParameterType.h"

#include <atomic>
#include <memory>

namespace Ysk::Z5M {

// Steps stepOffset .. stepOffset + stepCount written with an integer format.
class vqParameterTypeInt : public vqParameterType {
public:
    vqParameterTypeInt(const char* format, const char* unit, int stepOffset, int stepCount, int coarseStep)
        : vqParameterType(format, unit, stepOffset, stepCount), coarseStep(coarseStep)
    {
    }
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    // Whole steps: one per step, coarseStep per step in the coarse mode.
    float nudge(float v, int steps, int mode) const override;
    int getKind() const override { return ParameterKind::kInt; }

protected:
    // Clamps a step to the type's range and answers its normalised value.
    float clampedFromStep(int step) const;

    int coarseStep;
};

// A two-state switch, "Off" / "On".
class vqParameterTypeOnOff : public vqParameterTypeInt {
public:
    vqParameterTypeOnOff() : vqParameterTypeInt("%d", nullptr, 0, 1, 1) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    // On at the first 'N', 'n' or digit 1 to 9 of the text; off without one.
    float parseValue(const char* text, float current) const override;
    int getKind() const override { return ParameterKind::kOnOff; }
};

// Numbered steps whose lowest step has a name instead ("OMNI", "Off", "Any").
class vqParameterTypeOff123 : public vqParameterTypeInt {
public:
    vqParameterTypeOff123(const char* lowestName, int stepOffset, int stepCount, int coarseStep)
        : vqParameterTypeInt(lowestName, nullptr, stepOffset, stepCount, coarseStep)
    {
    }
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    int getKind() const override { return ParameterKind::kOff123; }
};

// MIDI note numbers shown as names with octaves ("C3" for 60 with the default offset 3).
class vqParameterTypeNote : public vqParameterTypeInt {
public:
    static constexpr int kDefaultOctaveOffset = 3;
    static constexpr int kNoNoteFrom = 128;    // steps from here print "-"
    static constexpr int kOctaveBase = 5;      // octave = note / 12 + offset − 5
    static constexpr int kMiddleNote = 60;
    static constexpr int kNoNumber = -99;
    static constexpr int kDefaultCoarseStep = 10;

    explicit vqParameterTypeNote(const char* format = "%s%d", int stepOffset = 0, int stepCount = 127,
                                 int coarseStep = kDefaultCoarseStep)
        : vqParameterTypeInt(format, nullptr, stepOffset, stepCount, coarseStep)
    {
    }
    void formatValue(char* out, std::size_t capacity, float v) const override;
    // "C3", "c#3", "Db3" or a note number.
    float parseValue(const char* text, float current) const override;
    int getKind() const override { return ParameterKind::kNote; }

    // The library-wide octave offset; 0 shows note numbers.
    static void setOctaveOffset(int offset) { octaveOffset.store(offset, std::memory_order_relaxed); }
    static int getOctaveOffset() { return octaveOffset.load(std::memory_order_relaxed); }

private:
    static std::atomic<int> octaveOffset;
};

// A list of names given as one text split at '|' ("Out|In"); owns its copy of the names.
// Typed text selects the name that matches it best from the start.
class vqParameterTypeString : public vqParameterTypeInt {
public:
    static constexpr char kSeparator = '|';

    // count −1 takes the number of names − 1 as the step count.
    vqParameterTypeString(const char* list, int count);
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
    const char* const* getValueNames(int* count) const override;
    int getKind() const override { return ParameterKind::kString; }
    void setValueNames(const char* list, int count);

private:
    std::unique_ptr<char[]> nameText;
    std::unique_ptr<const char*[]> names;
    int nameCount = 0;
};

} // namespace Ysk::Z5M
