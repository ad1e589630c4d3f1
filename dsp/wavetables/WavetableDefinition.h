#pragma once
// One single-cycle waveform of a wavetable as a harmonic spectrum, with the band-limited tables
// built from it and the map from MIDI note to table. Built on the loading (UI) thread; once
// published, voices only read `tables`, `noteToTable` and the table records, without locks.

#include "dsp/base/math/DspMath.h"
#include "dsp/wavetables/Wavetable.h"
#include "framework/events/Registry.h"
#include "framework/ui/ISampleDataProviderInterface.h"

#include <picojson.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vudarar::Dsp {

class WavetableDefinition : public ISampleDataProviderInterface {
public:
    static constexpr int kNumNotes = 128;
    // Harmonics of a table stay below this frequency for the lowest note it serves.
    static constexpr double kHarmonicLimitHz = 22050.0;
    static constexpr double kHarmonicCountRounding = 0.05;
    // Harmonic indexes every table keeps however high its note: DC and the fundamental.
    static constexpr std::uint64_t kMinHarmonicsPerTable = 2;
    static constexpr std::uint32_t kDefaultTablesPerOctave = 12;
    static constexpr int kNotesPerOctave = 12;
    // Tables for notes from here up are halved per octave when the size is not fixed.
    static constexpr int kFirstShortTableNote = 48;
    static constexpr int kShortTableBaseNote = 36;
    // Ripple taper: a Hamming half-window over the upper half of a table's harmonics.
    static constexpr std::uint64_t kMinRippleTaperHarmonics = 5;
    static constexpr float kTaperBase = 0.54f;
    static constexpr float kTaperDepth = 0.46f;
    static constexpr float kFlatLevel = 0.0f;
    // A phase in cycles; 0.5 is a zero angle.
    static constexpr float kFlatPhase = 0.5f;
    static constexpr float kPhaseQuarter = 0.25f;
    static constexpr const char* kLevelsKey = "levels";
    static constexpr const char* kPhasesKey = "phases";

    using SpectralProcessor = void (WavetableDefinition::*)(std::uint64_t first, std::uint64_t end);
    using WaveformProcessor = void (WavetableDefinition::*)(const Wavetable<float>* table, float x, float y);

    // Named operations on a range [first, end) of harmonic indexes; none rebuilds the tables.
    class SpectralProcessors : public Registry<SpectralProcessor> {
    public:
        SpectralProcessors();
    };
    // Named operations on the drawn waveform.
    class WaveformProcessors : public Registry<WaveformProcessor> {
    public:
        WaveformProcessors();
    };

    WavetableDefinition(std::uint64_t tableLength, std::uint64_t harmonicCount, std::uint64_t userValue);
    ~WavetableDefinition() override;
    WavetableDefinition(const WavetableDefinition&) = delete;
    WavetableDefinition& operator=(const WavetableDefinition&) = delete;

    void setBandLimited(bool bandLimited, bool rebuild);
    // Stored for the next build; 0 tables per octave counts as 1.
    void setTableOptions(std::uint32_t perOctave, bool fixedSize, bool taperRipples, bool dropDC);
    // Analyses one cycle of `length` samples (a power of two) into levels and phases; a length
    // that cannot be transformed leaves the spectrum unchanged. No rebuild.
    void setWaveform(const float* samples, std::uint32_t length);
    void setWaveform(const Wavetable<float>& table);
    void buildTables();
    // Reads one cycle from a WAV file, analyses it and rebuilds. A file that cannot be read, or
    // holds no frames, leaves the spectrum cleared and the old tables in place.
    void loadWaveform(const std::string& path);
    void clearSpectrum();
    // Indexes not below harmonicCount are ignored.
    void setHarmonicLevel(std::uint64_t index, float value);
    void setHarmonicPhase(std::uint64_t index, float value);
    void getState(picojson::object& state) const;
    // Reads at most harmonicCount numbers of each present array; other entries stay.
    void setState(const picojson::value& state, bool rebuild);
    void clearTables();
    // Copies options, spectrum (the common harmonics; the rest flat), singleTable and userValue,
    // then rebuilds.
    void copySettingsFrom(const WavetableDefinition& other);

    // Spectral processors.
    void clearAll(std::uint64_t first, std::uint64_t end);
    void clearOdds(std::uint64_t first, std::uint64_t end);
    void clearEvens(std::uint64_t first, std::uint64_t end);
    void removeRipplesInRange(std::uint64_t first, std::uint64_t end);
    // Waveform processors: no effect.
    void warpX(const Wavetable<float>* table, float x, float y);
    void warpY(const Wavetable<float>* table, float x, float y);

    int getNumWaveforms() override { return 1; }
    // A display of tables[0] (zeros before the first build); index and cycles are not used.
    std::unique_ptr<SampleProvider> getWaveformProvider(int index, std::size_t numSamples, float cycles) override;
    std::string getName(int index) override { return std::string(); }
    std::string getName() const { return std::string(); }
    // The provider reads the definition live; it must not outlive it.
    static std::unique_ptr<SampleProvider> getWaveformIndirectProvider(
        const WavetableDefinition& definition, std::size_t numSamples, int ignored);
    static std::unique_ptr<SampleProvider> getWavetableWaveformProvider(
        const Wavetable<float>& table, std::size_t numSamples, int ignored);

    // The harmonics a band-limited table made for `note` holds (before the FFT bound), DC
    // counted; the fundamental stays even where it lies above the limit.
    std::uint64_t harmonicsForNote(int note) const;
    // The length of the table made for `note` under the current options.
    std::uint64_t tableLengthForNote(int note) const;
    // Harmonics a table of `length` samples can hold without mirrored bins.
    static std::uint64_t harmonicBound(std::uint64_t length) { return length / 2; }

    std::uint32_t tablesPerOctave = kDefaultTablesPerOctave;
    bool fixedTableSize = true;
    bool removeRipples = false;
    bool removeDC = false;
    const std::uint64_t tableLength;
    const std::uint64_t harmonicCount;
    std::vector<std::unique_ptr<Wavetable<float>>> tables;
    std::vector<float> levels;
    std::vector<float> phases;
    std::array<std::uint64_t, kNumNotes> noteToTable {};
    bool singleTable = true;
    std::uint64_t userValue;
    // The harmonic count each table was rendered with (after the FFT bound), index for index.
    std::vector<std::uint64_t> tableHarmonics;

private:
    // One build's working arrays: cos and sin of every harmonic's phase angle, computed once,
    // and the spectrum and output arrays of `tableLength` entries that every table reuses.
    struct RenderScratch {
        std::vector<float> cosine;
        std::vector<float> sine;
        std::vector<float> level;
        std::vector<float> re;
        std::vector<float> im;
        std::vector<float> imaginaryOut;
    };

    RenderScratch renderScratch() const;
    void renderTable(Wavetable<float>& table, std::uint64_t harmonics, RenderScratch& scratch) const;
    void clearEntry(std::uint64_t index);
    std::uint64_t rangeEnd(std::uint64_t end) const;
};

} // namespace Vudarar::Dsp
