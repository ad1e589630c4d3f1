/*
 * Plays one note by choosing regions for its key and velocity, taking a pool voice for each and
 * mixing them through a shared scratch pair. A note start drops the old sampler voices, triggers
 * regions and sets the gains without a ramp; a note-off may add release regions on top of what
 * still sounds. Each new voice is first configured from its region and only then started, so its
 * pitch uses the finished root note. Rendering works in chunks of the scratch size and gives ended
 * voices back as it goes.
 */
#include "engine/modules/sampler/voice/SamplerEngineVoice.h"

#include "dsp/base/math/DspMath.h"
#include "engine/content/VorProject.h"
#include "engine/model/IVorLayer.h"
#include "engine/modules/sampler/files/InMemorySampleData.h"
#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "engine/modules/sampler/streaming/SampleDataSource.h"
#include "engine/modules/sampler/files/SampleMetaData.h"
#include "engine/modules/sampler/SamplerEngine.h"
#include "engine/modules/sampler/voice/SamplerVoice.h"
#include "framework/threading/ReaderCount.h"
#include "framework/voices/QuarterWave.h"
#include "framework/voices/VoiceOwner.h"

#include <algorithm>
#include <cmath>

namespace Sampler {
namespace {
namespace SamplerEngineVoiceHelpers {
constexpr float kMilli = 0.001f;
} // namespace SamplerEngineVoiceHelpers
constexpr float kHundred = 100.0f;

} // namespace

Voice::Voice(Vudarar::VoiceOwner* owner) : VorOsc::OscVoice(owner)
{
    // The full pool capacity is reserved here so that adding a voice on the audio thread does not
    // reallocate; startRegion refuses regions beyond it.
    samplerVoices.reserve(engine().getPoolCapacity());
    settingsChanged();
    pitchDirty = true;
}

// The cast is unchecked, so this voice must only be built for a module that is an Engine.
Engine& Voice::engine() const { return *static_cast<Engine*>(module); }

// Gives the factor of the remaining gain difference kept per frame. For 10 ms at 48000 Hz it is
// exp(-2 pi / 480), about 0.987, which leaves about 0.2 % of a step after 10 ms. A time of 0
// avoids the division and makes the gain jump to its target on the first frame.
float Voice::levelCoefficientFor(float dezipperMs, float sampleRate)
{
    if (dezipperMs == 0.0f)
        return 0.0f;
    return std::exp(-Ysk::Z5M::DspMath::kTwoPi / (dezipperMs * SamplerEngineVoiceHelpers::kMilli * sampleRate));
}

void Voice::settingsChanged()
{
    levelCoefficient = levelCoefficientFor(engine().getSamplerSettings().levelDezipperTime, module->getSampleRate());
}

float Voice::getPitchBend() const { return const_cast<Voice*>(this)->OscVoice::getPitchBend(); }

float Voice::getSampleStart() const { return getModulationValue(Engine::kSampleStartParameter); }

// Higher indices need no action here: octave shift, formant shift and reverse are read through
// valueOf when regions are triggered.
void Voice::setParameter(int index, float value)
{
    if (index <= VorOsc::kKeytrackHighParameter)
        VorOsc::OscVoice::setParameter(index, value);
}

void Voice::applyGlobalModulations()
{
    if (getListener() == nullptr)
        VorOsc::OscVoice::applyGlobalModulations();
    startNote();
}

void Voice::trigger()
{
    VorOsc::OscVoice::trigger();
    startNote();
}

void Voice::startNote()
{
    // The shift must be known before triggerRegions, which uses it for both the region key and the
    // pitch. It is kept in semitones, so one step down is -12.
    octaveShift = kSemitonesPerOctave
        * Engine::octaveStepsOf(valueOf(Engine::kOctaveShiftParameter), engine().getSamplerSettings().midiOctaveShiftRange);
    stopSamplerVoices();
    IVorLayer* owner = layer();
    // A voice without a layer counts as a sole note. Otherwise the layer's held-note count decides
    // which kind of regions may start.
    const bool sole = owner == nullptr || owner->getHeldNoteCount() <= 1;
    triggerRegions(sole ? RegionSelector::kTriggerSoleNote : RegionSelector::kTriggerWithOthers);
    // Taking the target gains directly keeps a new note from ramping up from the previous note's
    // level.
    getPanGains(currentGainLeft, currentGainRight);
}

void Voice::clear() { getPanGains(currentGainLeft, currentGainRight); }

void Voice::triggerRegions(std::uint32_t kind)
{
    Engine& sampler = engine();
    const std::int32_t override = sampler.getSingleKeyOverride();
    // The override redirects only the region choice, and a value outside 0 to 127 is ignored. With
    // override 36, note 60 and an octave shift of 12, regions are chosen at key 48 while the pitch
    // still follows note 60.
    const std::int32_t key = override >= 0 && override < kNoteCount ? override : static_cast<std::int32_t>(note);
    const std::int32_t formant = Engine::formantShiftOf(valueOf(Engine::kFormantShiftParameter));
    // Marks where this call's voices begin, so a release trigger starts only its own and leaves
    // those already sounding alone.
    const std::size_t first = samplerVoices.size();
    {
        ReaderScope reader(sampler.getMultiSampleReaders());
        Vor::MultiSample* multi = sampler.getMultiSample();
        if (multi == nullptr)
            return;
        // The selection's regions are used only inside these reader scopes; the voices started
        // below carry their own copies of the settings.
        ReaderScope regions(multi->readers);
        const auto& selection = sampler.selectRegions(key + octaveShift + formant, velocity, kind);
        for (const auto& [region, gain] : selection)
            startRegion(*region, gain);
    }
    if (samplerVoices.size() == first)
        return;
    const float base = getKeytrackValue(note) + static_cast<float>(octaveShift);
    for (std::size_t i = first; i < samplerVoices.size(); ++i) {
        Vor::SamplerVoice* voice = samplerVoices[i];
        // The group is choked before the start because start resets the fade, so a choke that also
        // reaches this new voice does not silence it.
        if (voice->getChokeGroup() != 0)
            sampler.chokeExclusiveGroup(voice->getChokeGroup());
        float start = sampler.isPlayAtBaseKey() ? voice->getRootNote() : base;
        start -= static_cast<float>(formant);
        voice->start(this, start);
    }
}

// Configures a pool voice from the region and adds it to the list only as the last step, so an
// early return leaves the list unchanged. A sample that is not ready or an empty pool just drops
// this region from the note.
void Voice::startRegion(Vor::Region& region, float gain)
{
    if (region.getExpansion() == nullptr || region.getSamplePath().empty())
        return;
    if (samplerVoices.size() >= samplerVoices.capacity())
        return;
    Engine& sampler = engine();
    const Vor::Region::LoadedData loaded = region.getLoadedData();
    if (loaded.sampleData != nullptr && !loaded.sampleData->isReady())
        return;
    Vor::SamplerVoice* voice = sampler.getVoicePool().tryAcquire();
    if (voice == nullptr)
        return;
    Vor::SampleDataSource* source = voice->getDataSource();
    bool opened = loaded.sampleData != nullptr && source->open(loaded.sampleData);
    // Only a streaming voice reads a sample by its metadata; a memory voice skips a region
    // whose sample is not decoded yet rather than decode it here.
    if (!opened && loaded.sampleData == nullptr && sampler.isPoolStreaming())
        opened = source->open(region.getExpansion(), region.getMetaData());
    if (!opened) {
        // A refused open may still have taken the sample: the stop hands it to the release
        // queue (the last reference is never dropped here) and the voice leaves as after a note.
        voice->stop(true);
        return;
    }
    const bool reversed = region.isReversed();
    // The parameter flips the region's own direction, so a reversed region plays forward while it
    // is on.
    source->reverse = valueOf(Engine::kReverseParameter) > Engine::kOnThreshold ? !reversed : reversed;
    const Vor::SampleMetaData* metaData = source->getMetaData();
    if (metaData != nullptr) {
        std::int32_t start = 0;
        std::int32_t end = 0;
        region.getPlayRange(metaData, start, end);
        source->startFrame = static_cast<std::uint64_t>(std::max(start, 0));
        // An empty range is stored as end 0 whatever its start, and negative frames are raised to
        // 0.
        source->endFrame = end == start ? 0 : static_cast<std::uint64_t>(std::max(end, 0));
    }
    source->setLoop(region.loopIndex.load(std::memory_order_relaxed));
    source->rootKeyOverride = region.rootKey.load(std::memory_order_relaxed);
    // Tuning upward lowers the root, because a note further above the root plays faster. Root key
    // 60 with transpose 12, fine tune 50 and no source tuning gives 47.5, so note 60 sounds 12.5
    // semitones up.
    voice->setRootNote(static_cast<float>(source->getRootKey())
                       - static_cast<float>(source->getTuneCents()) / kHundred
                       - static_cast<float>(region.transpose.load(std::memory_order_relaxed))
                       - static_cast<float>(region.fineTune.load(std::memory_order_relaxed)) / kHundred);
    float norm = 1.0f;
    // A peak of 0.5 gives a factor of 2. A peak of 0 cannot be divided by and falls back to the
    // metadata gain.
    if (source->isNormalized() && source->getPeak() > 0.0f)
        norm = 1.0f / source->getPeak();
    else if (metaData != nullptr)
        norm = metaData->gain;
    const float level = gain * region.gain.load(std::memory_order_relaxed) * norm;
    float left = 1.0f;
    float right = 1.0f;
    const VorProject* project = module->getProject();
    const float compensation = project != nullptr ? project->panCenterGainCompensation : VorProject::kDefaultGain;
    Vudarar::computePanGains(static_cast<float>(region.pan.load(std::memory_order_relaxed)) / kHundred, compensation,
                             left, right);
    voice->setGains(left * level, right * level);
    voice->setChokeGroup(static_cast<std::int32_t>(region.exclusiveGroup.load(std::memory_order_relaxed)));
    samplerVoices.push_back(voice);
}

bool Voice::render(float** inputs, float** outputs, int start, int length)
{
    Engine& sampler = engine();
    ReaderScope reader(sampler.getMultiSampleReaders());
    if (samplerVoices.empty()) {
        // With nothing sounding, the note stays alive only while its gate is on or a release
        // velocity is pending, and only if release regions exist that could still start.
        if (!isGateOn() && getPendingReleaseVelocity() == 0)
            return false;
        Vor::MultiSample* multi = sampler.getMultiSample();
        return multi != nullptr && multi->hasReleaseRegions.load(std::memory_order_relaxed);
    }
    Vudarar::IBlockSizeBuffers& scratch = sampler.getScratchBuffers();
    const int scratchLength = scratch.getBlockSize();
    float targetLeft = 0.0f;
    float targetRight = 0.0f;
    getPanGains(targetLeft, targetRight);
    float* const pair[2] = { scratch.getChannel(0), scratch.getChannel(1) };
    // A block longer than the scratch is split: 1000 frames with a scratch of 256 render as 256,
    // 256, 256 and 232. A scratch size of 0 would never advance, so it skips the loop.
    for (int done = 0; done < length && scratchLength > 0 && !samplerVoices.empty(); done += scratchLength) {
        const int frames = std::min(scratchLength, length - done);
        // The voices add into the pair, so it has to start each chunk at zero.
        for (int c = 0; c < Engine::kNumScratchChannels; ++c)
            std::fill(scratch.getChannel(c), scratch.getChannel(c) + frames, 0.0f);
        for (std::size_t i = 0; i < samplerVoices.size();) {
            Vor::SamplerVoice* voice = samplerVoices[i];
            // A voice that has ended but refuses to stop stays listed and is asked again in the
            // next chunk. On removal the last voice takes its slot and the index stays put, so the
            // moved voice is still rendered in this chunk.
            if (!voice->render(pair, 0, frames) && voice->stop(false)) {
                samplerVoices[i] = samplerVoices.back();
                samplerVoices.pop_back();
                continue;
            }
            ++i;
        }
        float* left = outputs[0] + start + done;
        float* right = outputs[1] + start + done;
        for (int i = 0; i < frames; ++i) {
            // With a coefficient of 0.987, a gain of 0 and a target of 1, the first frame is
            // already at 0.013.
            currentGainLeft = (currentGainLeft - targetLeft) * levelCoefficient + targetLeft;
            currentGainRight = (currentGainRight - targetRight) * levelCoefficient + targetRight;
            left[i] += pair[0][i] * currentGainLeft;
            right[i] += pair[1][i] * currentGainRight;
        }
        // Adding and subtracting 1 rounds away gains too small to register next to 1, so a fade
        // towards 0 does not linger in slow denormal numbers. Compiler options that reorder float
        // arithmetic could remove this.
        currentGainLeft = (currentGainLeft + 1.0f) - 1.0f;
        currentGainRight = (currentGainRight + 1.0f) - 1.0f;
    }
    (void)inputs;
    return !samplerVoices.empty();
}

void Voice::setPitch(std::uint8_t, float keytrackedNote)
{
    for (Vor::SamplerVoice* voice : samplerVoices)
        voice->updatePitch(keytrackedNote + static_cast<float>(octaveShift));
}

void Voice::triggerRelease()
{
    Engine& sampler = engine();
    Vor::MultiSample* multi = sampler.getMultiSample();
    if (multi == nullptr || !multi->hasReleaseRegions.load(std::memory_order_relaxed))
        return;
    triggerRegions(RegionSelector::kTriggerRelease);
    // The release voices missed earlier pitch updates, so the pitch is marked for another one.
    pitchDirty = true;
}

void Voice::noteOff(int channel, int noteNumber, int releaseVelocity)
{
    VorOsc::OscVoice::noteOff(channel, noteNumber, releaseVelocity);
    // triggerRegions reads these two members, so release regions are chosen by the released key
    // and release velocity, clamped to 0 to 127.
    note = static_cast<std::uint8_t>(std::clamp(noteNumber, 0, kNoteCount - 1));
    velocity = static_cast<std::uint8_t>(std::clamp(releaseVelocity, 0, kNoteCount - 1));
    triggerRelease();
}

void Voice::noteOffWhileSustained(std::uint8_t releaseVelocity)
{
    VorOsc::OscVoice::noteOffWhileSustained(releaseVelocity);
    triggerRelease();
}

// Only begins the fades; the voices leave the list later, when render sees them end.
void Voice::chokeGroup(std::int32_t group)
{
    for (Vor::SamplerVoice* voice : samplerVoices)
        if (voice->getChokeGroup() == group)
            voice->choke();
}

void Voice::stopSamplerVoices()
{
    for (Vor::SamplerVoice* voice : samplerVoices)
        voice->stop(true);
    // Clearing keeps the vector's capacity, which startRegion relies on.
    samplerVoices.clear();
}

void Voice::detachListener()
{
    // The sampler voices hold a pointer to this object as their owner, so they stop before the
    // base detaches.
    stopSamplerVoices();
    VorOsc::OscVoice::detachListener();
}

} // namespace Sampler
