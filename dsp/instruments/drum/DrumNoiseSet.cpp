/*
 * Fills a noise set from a folder of WAV files and later gives the loaded items back. load takes
 * the kick file, the band sets and the percussion files in one fixed order, keeping each item in
 * the next slot of items and a raw pointer to its samples in a Data entry; complete turns true
 * only after the last file. release hands the items over, so the Data pointers must not be read
 * after it.
 */
#include "dsp/instruments/drum/DrumNoiseSet.h"

#include "dsp/base/parameters/ValueText.h"
#include "dsp/content/Content.h"
#include "dsp/content/Sample.h"
#include "dsp/content/Z5ContentQueue.h"
#include "dsp/host/Z5Log.h"

#include <algorithm>
#include <string>

namespace Ysk::Z5M {

namespace {

const char* const kDrumNoiseBandPrefixes[DrumNoiseSet::kBandSets] = {"NoiseBand", "OP", "RD"};
constexpr int kDrumNoiseNameBytes = 32;

// The item as 16-bit data with at least `channels` channels, or null (released) when it is not.
Sample* takeDrumNoise(content* cache, const std::string& path, int channels, DrumNoiseSet::Data& data)
{
    // The loaded item is either returned to the caller, who then holds it, or released here; data
    // is written only once the checks have passed.
    Z5ContentItem* item = cache->load(path.c_str(), true, false);
    if (item == nullptr)
        return nullptr;
    auto* sample = item->isSample != 0 ? static_cast<Sample*>(item) : nullptr;
    if (sample == nullptr || sample->bits != Sample::kInt16Bits || sample->numChannels < channels ||
        sample->numChannels > 2 || sample->numFrames < 2 || sample->data == nullptr) {
        item->release();
        return nullptr;
    }
    data.samples = static_cast<const std::int16_t*>(sample->data);
    data.frames = sample->numFrames;
    data.stereo = sample->numChannels == 2 ? 1 : 0;
    return sample;
}

// The first file of the set that does not load stops it: one line names it.
void reportDrumNoise(const std::string& path)
{
    Z5Log(LogLevel::kError,
          "DrumSynth: noise sample \"%s\" did not load (16-bit mono or stereo); only the Membrane sections sound",
          path.c_str());
}

} // namespace

void DrumNoiseSet::load(content* cache, const char* folder)
{
    complete = false;
    if (cache == nullptr || folder == nullptr)
        return;
    const std::string base = folder;
    // slot runs over 1 + 3 * 12 + 7 = 44 entries, the size of items. After an early return the
    // items loaded so far stay there for release.
    int slot = 0;
    Sample* s = takeDrumNoise(cache, base + "NoiseBand100Hz.wav", 1, kick);
    if (s == nullptr) {
        reportDrumNoise(base + "NoiseBand100Hz.wav");
        return;
    }
    items[slot++] = s;
    for (int set = 0; set < kBandSets; ++set) {
        bandFrames[set] = kBandSetFrames[set];
        for (int band = 0; band < kBands; ++band) {
            char name[kDrumNoiseNameBytes];
            ValueText::writeFormatted(name, sizeof(name), "%s%02d.wav", kDrumNoiseBandPrefixes[set], band);
            s = takeDrumNoise(cache, base + name, 1, bands[set][band]);
            if (s == nullptr) {
                reportDrumNoise(base + name);
                return;
            }
            items[slot++] = s;
            // A band file of 80000 frames lowers the first set's span from 88200 to 80000, so one
            // length fits its twelve bands.
            bandFrames[set] = std::min(bandFrames[set], bands[set][band].frames);
        }
    }
    for (int i = 0; i < kPercussion; ++i) {
        char name[kDrumNoiseNameBytes];
        ValueText::writeFormatted(name, sizeof(name), "CY%02d.wav", i);
        s = takeDrumNoise(cache, base + name, 1, percussion[i]);
        if (s == nullptr) {
            reportDrumNoise(base + name);
            return;
        }
        items[slot++] = s;
    }
    complete = true;
}

void DrumNoiseSet::release(Z5ContentQueue& queue)
{
    // An item the queue does not take is released here directly.
    for (Sample*& item : items) {
        if (item != nullptr && !queue.push(item))
            item->release();
        item = nullptr;
    }
    complete = false;
}

} // namespace Ysk::Z5M
