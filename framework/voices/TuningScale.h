#pragma once
// A tuning: frequency ratios repeating every period, a reference note and a
// 128-note frequency table. Changed on the UI thread; note lookups on the audio thread.

#include "framework/state/Serializable.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vudarar {

class TuningScale : public Serializable {
public:
    static constexpr int kNumNotes = 128;
    static constexpr int kHighestNote = kNumNotes - 1;
    static constexpr float kMinFrequency = 0.0001f;
    static constexpr float kMaxFrequency = 22050.0f;
    // Answer of getNoteFromFrequency for frequencies below kMinFrequency.
    static constexpr float kNoteBelowMinFrequency = -512.0f;
    static constexpr int kDefaultBaseNote = 69;
    static constexpr float kDefaultBaseFrequency = 440.0f;
    static constexpr int kDefaultStepsPerPeriod = 12;
    static constexpr float kCentsPerPeriodOfTwo = 1200.0f;
    // Fewest "tunings" entries a stored state may hold (degree 0 and two more).
    static constexpr std::size_t kMinStoredRatios = 3;
    // Largest scale file read; real Scala files are a few kilobytes.
    static constexpr std::size_t kMaxScaleFileBytes = 1u << 20;
    static const char* const kDefaultName;        // "Equal Temperament"
    static const char* const kDefaultDescription; // "A440"

    TuningScale();
    ~TuningScale() override = default;

    // The process-wide equal-tempered scale at A = 440 Hz, built on first use.
    static const TuningScale& getDefault();

    void setEqualTemperament();
    // Reads a Scala file; on success replaces ratios and description and takes
    // the file name (no folder) as name. False leaves the scale unchanged.
    bool loadScaleFile(const std::string& path, bool rebuild = true);
    // The same from text already in memory; `scaleName` becomes the name.
    bool loadScaleText(const std::string& text, const std::string& scaleName, bool rebuild = true);

    // Non-finite or non-positive frequencies are ignored.
    void setBaseNote(int note);
    void setBaseFrequency(float hertz);
    void setBase(int note, float hertz);

    // Audio thread: table lookup with linear interpolation in hertz; notes
    // outside the table fold by whole periods. A NaN note gives the base frequency.
    float getNoteFrequency(float note) const;
    float getNoteFrequencyByte(std::uint8_t note) const;
    // The table formula for one note, limits included, without the table.
    float computeNoteFrequency(int note) const;
    // Linear interpolation between neighbouring degrees; clamped to 0 … N.
    float getRatioAt(float degree) const;
    float getNoteFromFrequency(float hertz) const;
    float getIntervalRatio(float notes) const;
    void transposeByRatio(int& note, float& cents, float ratio) const;

    void getState(picojson::value& value) override;
    bool setState(const picojson::value& value) override;
    using Serializable::setState;

    const std::string& getName() const { return name; }
    const std::string& getDescription() const { return description; }
    const std::vector<float>& getRatios() const { return ratios; }
    int getBaseNote() const { return baseNote; }
    float getBaseFrequency() const { return baseFrequency; }
    float getPeriod() const { return period; }
    int getStepsPerPeriod() const { return stepsPerPeriod; }
    float getTableFrequency(int note) const { return frequencies[static_cast<std::size_t>(note)]; }

    // A usable ratio list: at least one step and a finite period above 1.
    static bool isValidRatioList(const std::vector<float>& candidate);

private:
    void rebuild();
    float interpolateTable(float note) const;
    float interpolateByFormula(double note) const;
    double formulaFrequency(std::int64_t note) const;
    float searchTable(float hertz) const;

    std::string name;
    std::string description;
    std::vector<float> ratios;
    int baseNote = kDefaultBaseNote;
    float baseFrequency = kDefaultBaseFrequency;
    float period = 2.0f;
    float inversePeriod = 0.5f;
    int stepsPerPeriod = kDefaultStepsPerPeriod;
    float inverseSteps = 1.0f / kDefaultStepsPerPeriod;
    std::array<float, kNumNotes> frequencies {};
};

} // namespace Vudarar
