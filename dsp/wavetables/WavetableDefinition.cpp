/*
 * Holds a waveform as harmonic levels and phases and renders it into one or more peak-normalised
 * tables by inverse FFT. The spectrum is filled from a sampled cycle, a sound file, saved state or
 * single edits; buildTables then renders tables with fewer harmonics for higher notes and maps
 * each note to one. Editing the spectrum or the options does not by itself change the tables, so a
 * build has to follow. The display providers read the finished tables by reference.
 */
#include "dsp/wavetables/WavetableDefinition.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/files/Z5File.h"
#include "dsp/content/Sample.h"
#include "dsp/content/SampleFile.h"
#include "dsp/wavetables/WavetableFft.h"
#include "framework/state/JsonHelpers.h"
#include "framework/ui/SampleDisplayAdapter.h"
#include "framework/voices/TuningScale.h"

#include <algorithm>
#include <cmath>

namespace Vudarar::Dsp {

namespace {

// A WAV read for one cycle is read whole into memory, up to this size.
constexpr int kWaveformFileLimitMB = 64;

// Reads one table live: tables[0] of a definition, or zeros before its first build.
class DefinitionTableProvider : public SampleProvider {
public:
    explicit DefinitionTableProvider(const WavetableDefinition& source) : definition(source) {}
    std::size_t getNumSamples() const override { return static_cast<std::size_t>(definition.tableLength); }
    float getSample(std::size_t index) const override
    {
        // The tables are looked up on every read, so the provider follows a rebuild instead of
        // holding on to a destroyed table.
        if (definition.tables.empty())
            return 0.0f;
        const Wavetable<float>& table = *definition.tables[0];
        return index < table.length ? table.data[index] : 0.0f;
    }

private:
    // Not owned: the definition has to outlive the provider.
    const WavetableDefinition& definition;
};

// Tied to one particular table, unlike the provider above, so it must not be used after that table
// is destroyed, which a rebuild of its definition does.
class TableProvider : public SampleProvider {
public:
    explicit TableProvider(const Wavetable<float>& source) : table(source) {}
    std::size_t getNumSamples() const override { return static_cast<std::size_t>(table.length); }
    float getSample(std::size_t index) const override { return index < table.length ? table.data[index] : 0.0f; }

private:
    const Wavetable<float>& table;
};

// Lets a unique_ptr give a sample back through release() on every return path instead of deleting
// it.
struct SampleReleaser {
    void operator()(Ysk::Z5M::Sample* sample) const
    {
        if (sample != nullptr)
            sample->release();
    }
};

} // namespace

// These edits work on a range of harmonics and change only the spectrum; the tables stay as they
// were until the next build.
WavetableDefinition::SpectralProcessors::SpectralProcessors()
{
    add("Clear all", &WavetableDefinition::clearAll);
    add("Clear odds", &WavetableDefinition::clearOdds);
    add("Clear evens", &WavetableDefinition::clearEvens);
    add("Remove ripples", &WavetableDefinition::removeRipplesInRange);
}

WavetableDefinition::WaveformProcessors::WaveformProcessors()
{
    add("WarpX", &WavetableDefinition::warpX);
    add("WarpY", &WavetableDefinition::warpY);
}

// Starts with a flat spectrum and renders nothing; tables appear with the first build.
WavetableDefinition::WavetableDefinition(std::uint64_t length, std::uint64_t harmonics, std::uint64_t value)
    : tableLength(length), harmonicCount(harmonics),
      levels(static_cast<std::size_t>(harmonics), kFlatLevel), phases(static_cast<std::size_t>(harmonics), kFlatPhase),
      userValue(value)
{
}

WavetableDefinition::~WavetableDefinition() = default;

void WavetableDefinition::setBandLimited(bool bandLimited, bool rebuild)
{
    singleTable = !bandLimited;
    if (rebuild)
        buildTables();
}

void WavetableDefinition::setTableOptions(std::uint32_t perOctave, bool fixedSize, bool taperRipples, bool dropDC)
{
    // At least 1, because buildTables divides by it. The options take effect at the next build.
    tablesPerOctave = std::max<std::uint32_t>(perOctave, 1);
    fixedTableSize = fixedSize;
    removeRipples = taperRipples;
    removeDC = dropDC;
}

// Analyses one cycle into levels and phases. A length that is zero or not a power of two, or a
// failed FFT, leaves the spectrum as it was, since the results go to local buffers first.
void WavetableDefinition::setWaveform(const float* samples, std::uint32_t length)
{
    if (length == 0 || (length & (length - 1)) != 0)
        return;
    std::vector<float> re(length), im(length);
    if (!fft(FftSize::of(length), samples, nullptr, re.data(), im.data(), false))
        return;
    // Limits the harmonics to what both the spectrum and an FFT of this length can hold; entries
    // above are reset to flat below.
    const std::uint64_t analysed = std::min(harmonicCount, harmonicBound(length));
    float largest = 0.0f;
    // Starts at 1 so that a DC offset does not set the scale. Magnitudes 8 and 2 at harmonics 1
    // and 2 become levels 1 and 0.25, while the DC level is scaled by the same factor and may
    // exceed 1.
    for (std::uint64_t k = 1; k < analysed; ++k)
        largest = std::max(largest, std::sqrt(re[k] * re[k] + im[k] * im[k]));
    const float scale = largest != 0.0f ? 1.0f / largest : 1.0f;
    for (std::uint64_t k = 0; k < harmonicCount; ++k) {
        if (k >= analysed) {
            clearEntry(k);
            continue;
        }
        const float magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        // The phase is kept in cycles. The real part comes first in atan2, so the angle is
        // measured from the imaginary axis: a purely real positive bin gives a quarter turn, and
        // the added half makes that 0.75. The 0.5 moves the range from -0.5..0.5 to 0..1.
        const double cycles = static_cast<double>(std::atan2(re[k], im[k])) / Ysk::Z5M::DspMath::kTwoPiDouble + 0.5;
        levels[k] = magnitude * scale;
        phases[k] = static_cast<float>(1.0 - (static_cast<double>(static_cast<float>(cycles)) - kPhaseQuarter));
    }
}

void WavetableDefinition::setWaveform(const Wavetable<float>& table)
{
    setWaveform(table.data, static_cast<std::uint32_t>(table.length));
}

// Counts the harmonics of this note that fit below kHarmonicLimitHz. Very high notes still get
// kMinHarmonicsPerTable, but harmonicCount is applied last and wins over that minimum.
std::uint64_t WavetableDefinition::harmonicsForNote(int note) const
{
    const double frequency = TuningScale::getDefault().getNoteFrequencyByte(static_cast<std::uint8_t>(note));
    const auto fitting = static_cast<std::uint64_t>(kHarmonicLimitHz / frequency + kHarmonicCountRounding);
    return std::min(harmonicCount, std::max(fitting, kMinHarmonicsPerTable));
}

std::uint64_t WavetableDefinition::tableLengthForNote(int note) const
{
    if (fixedTableSize || note < kFirstShortTableNote)
        return tableLength;
    // Whole octaves above the base note, as the division truncates. Each one halves the table: two
    // octaves up gives a shift of 2 and a quarter of the length, never below one sample.
    const int shift = (note - kShortTableBaseNote) / kNotesPerOctave;
    return std::max<std::uint64_t>(tableLength >> shift, 1);
}

// Destroys the old tables before rendering, so references and pointers into them end here and no
// reader may be using them during the call.
void WavetableDefinition::buildTables()
{
    clearTables();
    RenderScratch scratch = renderScratch();
    // One table serves every note, and clearTables has already set all note entries to 0, so the
    // map needs no filling.
    if (singleTable) {
        auto table = std::make_unique<Wavetable<float>>(tableLength);
        renderTable(*table, harmonicCount, scratch);
        // Recorded with the same limit that renderTable applies, so the count matches what the
        // table really holds.
        tableHarmonics.push_back(std::min(harmonicCount, harmonicBound(tableLength)));
        tables.push_back(std::move(table));
        return;
    }
    // Smallest distance in notes between two table starts. With 12 notes per octave and 3 tables
    // per octave it is 4; more tables than notes gives 0, and then only a changed harmonic count
    // starts a table.
    const int step = kNotesPerOctave / static_cast<int>(std::max<std::uint32_t>(tablesPerOctave, 1));
    // A full octave below note 0, so that note 0 always passes the distance test. Together with
    // haveLast this guarantees a first table, without which tables.size() - 1 below would wrap
    // around.
    int lastNote = -kNotesPerOctave;
    bool haveLast = false;
    std::uint64_t lastHarmonics = 0;
    for (int note = 0; note < kNumNotes; ++note) {
        const std::uint64_t harmonics = harmonicsForNote(note);
        // Low notes often share the capped harmonic count, and a second table with the same
        // content would be wasted. Once the distance is reached, the next note with a different
        // count starts a table.
        if (note - lastNote >= step && (!haveLast || harmonics != lastHarmonics)) {
            auto table = std::make_unique<Wavetable<float>>(tableLengthForNote(note));
            renderTable(*table, harmonics, scratch);
            tableHarmonics.push_back(std::min(harmonics, harmonicBound(table->length)));
            tables.push_back(std::move(table));
            lastHarmonics = harmonics;
            haveLast = true;
            lastNote = note;
        }
        // A note that starts no table uses the latest one, which was built for a lower note.
        noteToTable[static_cast<std::size_t>(note)] = tables.size() - 1;
    }
}

// Allocates the work buffers once per build at the full table length, which no rendered table
// exceeds.
WavetableDefinition::RenderScratch WavetableDefinition::renderScratch() const
{
    RenderScratch scratch;
    const auto length = static_cast<std::size_t>(tableLength);
    scratch.level.resize(length);
    scratch.re.resize(length);
    scratch.im.resize(length);
    scratch.imaginaryOut.resize(length);
    scratch.cosine.resize(phases.size());
    scratch.sine.resize(phases.size());
    for (std::size_t k = 0; k < phases.size(); ++k) {
        // The phases are the same for every table of a build, so their sines and cosines are
        // computed once here. A flat phase gives angle 0, hence cosine 1 and sine 0.
        const double angle = (static_cast<double>(phases[k]) - kFlatPhase) * Ysk::Z5M::DspMath::kTwoPiDouble;
        scratch.cosine[k] = static_cast<float>(std::cos(angle));
        scratch.sine[k] = static_cast<float>(std::sin(angle));
    }
    return scratch;
}

void WavetableDefinition::renderTable(Wavetable<float>& table, std::uint64_t requested, RenderScratch& scratch) const
{
    const std::uint64_t n = table.length;
    // An FFT of n points holds n/2 harmonics; more would be read past the spectrum or
    // mirrored onto the lower ones.
    const std::uint64_t h = std::min({ requested, harmonicCount, harmonicBound(n) });
    // Scratch of the build, at least `tableLength` entries each; only the first n are used.
    std::vector<float>& level = scratch.level;
    std::vector<float>& re = scratch.re;
    std::vector<float>& im = scratch.im;
    std::fill_n(level.begin(), n, kFlatLevel);
    std::copy_n(levels.begin(), h, level.begin());
    // Fades the upper half of the harmonics along half a cosine to soften the ringing of a hard
    // cut. With h = 64, middle is 32 and span 31, so the factor runs from base plus depth at 32 to
    // base minus depth at 63. One or two harmonics would make span 0, so the minimum must not drop
    // below 3.
    if (h >= kMinRippleTaperHarmonics && removeRipples) {
        const std::uint64_t middle = h / 2;
        const float span = static_cast<float>(h - 1 - middle);
        for (std::uint64_t k = middle; k < h; ++k)
            level[k] *= kTaperBase + kTaperDepth * std::cos(Ysk::Z5M::DspMath::kPi * static_cast<float>(k - middle) / span);
    }
    if (removeDC && n > 0)
        level[0] = 0.0f;
    // The buffers still hold the previous table's spectrum, so every bin is zeroed before the
    // first h are set.
    std::fill_n(re.begin(), n, 0.0f);
    std::fill_n(im.begin(), n, 0.0f);
    for (std::uint64_t k = 0; k < h; ++k) {
        re[k] = level[k] * scratch.cosine[k];
        im[k] = level[k] * scratch.sine[k];
    }
    // Only the lower bins are filled, without their mirrored partners, so the output is complex;
    // its real part is the waveform and the imaginary part is discarded.
    if (!fft(FftSize::of(static_cast<std::uint32_t>(n)), re.data(), im.data(), table.data, scratch.imaginaryOut.data(), true))
        return;
    float peak = 0.0f;
    for (std::uint64_t i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(table.data[i]));
    // Scaling to a peak of 1 means that only the ratios between levels matter. An all-zero table
    // is left alone to avoid dividing by zero.
    if (peak != 0.0f) {
        for (std::uint64_t i = 0; i < n; ++i)
            table.data[i] /= peak;
    }
}

// Treats the whole file as one cycle and resamples channel 0 to the table length. The spectrum is
// cleared first, so a failed load leaves it flat while the tables keep their earlier content until
// the next build.
void WavetableDefinition::loadWaveform(const std::string& path)
{
    clearSpectrum();
    std::unique_ptr<Ysk::Z5M::Z5File> file(Ysk::Z5M::Z5File::open(path.c_str(), false));
    if (!file)
        return;
    std::unique_ptr<Ysk::Z5M::Sample, SampleReleaser> sample(new Ysk::Z5M::Sample("waveform", nullptr, 0, nullptr));
    Ysk::Z5M::SampleFile reader;
    if (!reader.load(sample.get(), file.get(), kWaveformFileLimitMB, 0, true, 0.0f))
        return;
    sample->convertToFloat();
    const std::int32_t frames = sample->numFrames;
    const std::int32_t channels = sample->numChannels;
    const float* values = sample->floatData();
    // The bit depth shows whether the conversion to float took place; the values may be read as
    // floats only then.
    if (sample->bits != Ysk::Z5M::Sample::kFloatBits || frames <= 0 || channels <= 0 || values == nullptr)
        return;
    // Channel 0 of each frame.
    auto frameValue = [&](std::int32_t frame) { return values[static_cast<std::size_t>(frame) * channels]; };
    std::vector<float> cycle(static_cast<std::size_t>(tableLength));
    // Source frames per table sample: 1024 frames into 2048 samples gives 0.5, so sample 3 reads
    // at 1.5, halfway between frames 1 and 2.
    const float step = static_cast<float>(frames) / static_cast<float>(tableLength);
    float x = 0.0f;
    for (std::uint64_t i = 0; i < tableLength; ++i, x += step) {
        // The position is a running float sum, so rounding could carry it past the end; the clamp
        // keeps the read inside the file. At the last frame next equals here, which holds the
        // value instead of reading beyond it.
        const std::int32_t j = std::min(static_cast<std::int32_t>(x), frames - 1);
        const float here = frameValue(j);
        const float next = j + 1 < frames ? frameValue(j + 1) : here;
        cycle[static_cast<std::size_t>(i)] = here + (x - static_cast<float>(j)) * (next - here);
    }
    setWaveform(cycle.data(), static_cast<std::uint32_t>(tableLength));
    buildTables();
}

void WavetableDefinition::clearSpectrum()
{
    std::fill(levels.begin(), levels.end(), kFlatLevel);
    std::fill(phases.begin(), phases.end(), kFlatPhase);
}

// An index past the spectrum is ignored, here and in setHarmonicPhase. Neither call rebuilds the
// tables.
void WavetableDefinition::setHarmonicLevel(std::uint64_t index, float value)
{
    if (index < harmonicCount)
        levels[static_cast<std::size_t>(index)] = value;
}

void WavetableDefinition::setHarmonicPhase(std::uint64_t index, float value)
{
    if (index < harmonicCount)
        phases[static_cast<std::size_t>(index)] = value;
}

void WavetableDefinition::getState(picojson::object& state) const
{
    picojson::array levelArray, phaseArray;
    levelArray.reserve(levels.size());
    phaseArray.reserve(phases.size());
    for (float level : levels)
        levelArray.emplace_back(static_cast<double>(level));
    for (float phase : phases)
        phaseArray.emplace_back(static_cast<double>(phase));
    state[kLevelsKey] = picojson::value(std::move(levelArray));
    state[kPhasesKey] = picojson::value(std::move(phaseArray));
}

// Restores what is present and keeps the rest: a missing array, entries beyond a shorter array and
// elements that are not numbers leave the current values in place, and surplus elements are
// ignored. The vectors never change size.
void WavetableDefinition::setState(const picojson::value& state, bool rebuild)
{
    auto readArray = [&](const char* key, std::vector<float>& target) {
        if (!jsonHasArray(state, key))
            return;
        const picojson::array& values = state.get(key).get<picojson::array>();
        const std::size_t count = std::min(values.size(), target.size());
        for (std::size_t i = 0; i < count; ++i) {
            double number = 0.0;
            if (jsonReadNumber(values[i], number))
                target[i] = static_cast<float>(number);
        }
    };
    readArray(kLevelsKey, levels);
    readArray(kPhasesKey, phases);
    if (rebuild)
        buildTables();
}

void WavetableDefinition::clearTables()
{
    tables.clear();
    tableHarmonics.clear();
    noteToTable.fill(0);
}

void WavetableDefinition::copySettingsFrom(const WavetableDefinition& other)
{
    // Copying from itself would let clearSpectrum wipe the source, so only the rebuild is done in
    // that case.
    if (&other != this) {
        tablesPerOctave = other.tablesPerOctave;
        fixedTableSize = other.fixedTableSize;
        removeRipples = other.removeRipples;
        removeDC = other.removeDC;
        clearSpectrum();
        // The two definitions may differ in harmonic count. Only the shared part is copied and the
        // remainder stays flat; table length and harmonic count are not taken over.
        const std::size_t common = std::min(levels.size(), other.levels.size());
        std::copy_n(other.levels.begin(), common, levels.begin());
        std::copy_n(other.phases.begin(), common, phases.begin());
        singleTable = other.singleTable;
        userValue = other.userValue;
    }
    buildTables();
}

// Ranges are half-open, from first up to but not including end. Limiting the end here keeps the
// edits below inside the vectors, and a first at or past it makes their loops do nothing.
std::uint64_t WavetableDefinition::rangeEnd(std::uint64_t end) const
{
    return std::min(end, harmonicCount);
}

void WavetableDefinition::clearEntry(std::uint64_t index)
{
    levels[static_cast<std::size_t>(index)] = kFlatLevel;
    phases[static_cast<std::size_t>(index)] = kFlatPhase;
}

void WavetableDefinition::clearAll(std::uint64_t first, std::uint64_t end)
{
    for (std::uint64_t k = first; k < rangeEnd(end); ++k)
        clearEntry(k);
}

void WavetableDefinition::clearOdds(std::uint64_t first, std::uint64_t end)
{
    for (std::uint64_t k = first; k < rangeEnd(end); ++k) {
        // Odd and even go by the harmonic's own index, not its place in the range, so clearEvens
        // also clears index 0, the DC entry, when the range includes it.
        if (k % 2 == 1)
            clearEntry(k);
    }
}

void WavetableDefinition::clearEvens(std::uint64_t first, std::uint64_t end)
{
    for (std::uint64_t k = first; k < rangeEnd(end); ++k) {
        if (k % 2 == 0)
            clearEntry(k);
    }
}

void WavetableDefinition::removeRipplesInRange(std::uint64_t first, std::uint64_t end)
{
    // An empty or reversed range would divide by zero or wrap the unsigned difference below.
    if (end <= first)
        return;
    // The fade is spread over the requested range, not the limited one, so a range reaching past
    // the spectrum is cut off partway down the curve. For 0 to 4, x is 0, 0.25, 0.5 and 0.75, and
    // the squared cosine gives gains of about 1, 0.85, 0.5 and 0.15.
    const float increment = 1.0f / static_cast<float>(end - first);
    float x = 0.0f;
    for (std::uint64_t k = first; k < rangeEnd(end); ++k, x += increment) {
        const auto gain = static_cast<float>(std::cos(static_cast<double>(x) * Ysk::Z5M::DspMath::kHalfPiDouble));
        levels[static_cast<std::size_t>(k)] *= gain * gain;
    }
}

void WavetableDefinition::warpX(const Wavetable<float>* table, float x, float y) {}

void WavetableDefinition::warpY(const Wavetable<float>* table, float x, float y) {}

std::unique_ptr<SampleProvider> WavetableDefinition::getWaveformProvider(int index, std::size_t numSamples, float cycles)
{
    return getWaveformIndirectProvider(*this, numSamples, 0);
}

std::unique_ptr<SampleProvider> WavetableDefinition::getWaveformIndirectProvider(
    const WavetableDefinition& definition, std::size_t numSamples, int ignored)
{
    // The step is based on the definition's nominal length, so it can be computed before any table
    // exists; the provider then shows zeros until the first build.
    const float step = SampleDisplayAdapter::stepFor(static_cast<std::size_t>(definition.tableLength), numSamples);
    return std::make_unique<SampleDisplayAdapter>(
        std::make_unique<DefinitionTableProvider>(definition), numSamples, step);
}

std::unique_ptr<SampleProvider> WavetableDefinition::getWavetableWaveformProvider(
    const Wavetable<float>& table, std::size_t numSamples, int ignored)
{
    const float step = SampleDisplayAdapter::stepFor(static_cast<std::size_t>(table.length), numSamples);
    return std::make_unique<SampleDisplayAdapter>(std::make_unique<TableProvider>(table), numSamples, step);
}

} // namespace Vudarar::Dsp
