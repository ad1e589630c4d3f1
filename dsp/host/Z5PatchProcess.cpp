// The patch's block processing on the audio thread: parts in place in one set of working
// buffers, fades when parts are muted, soloed or bypassed, aux rendering, then the send and
// output stage and the peak meters. Nothing here allocates.

#include "dsp/host/Z5Patch.h"

#include "dsp/base/math/NonFiniteSamples.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5StreamManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

namespace RunState {
constexpr std::uint32_t kActive = Z5PartSlot::kActive;
constexpr std::uint32_t kFading = Z5PartSlot::kFading;
constexpr std::uint32_t kFadedOut = Z5PartSlot::kFadedOut;
constexpr std::uint32_t kReady = Z5PartSlot::kReady;
} // namespace RunState

constexpr std::uint64_t kInputSilent = ProcessFlags::kInputSilent;
constexpr std::uint64_t kOutputSilent = ProcessFlags::kOutputSilent;
constexpr float kFadeEndsBelow = 0.001f;
constexpr float kFadeEndsAbove = 0.999f;
constexpr float kAuxSettleDistance = 0.001f;
constexpr int kMaxChannels = 8;
// The patch LFOs run at the sample rate divided by this.
constexpr float kLfoRateDivider = 32.0f;
constexpr std::uint32_t kFirstAuxSend = 2;
constexpr int kScratchBus = 1;
constexpr int kPeakOfChannel[kMaxChannels] = {Z5Patch::kLeftPeak,   Z5Patch::kRightPeak, Z5Patch::kLeftPeak,
                                              Z5Patch::kRightPeak,  Z5Patch::kCentrePeak, Z5Patch::kCentrePeak,
                                              Z5Patch::kLeftPeak,   Z5Patch::kRightPeak};

// One slot's module over the block in place, its samples kept finite; the outputs are checked
// over the channels the module may have added as well.
void processSlotModule(Z5PartSlot* slot, float** buffers, std::int64_t numFrames, std::uint64_t* flags,
                       std::int64_t offset)
{
    slot->module->processFinite(buffers, buffers, numFrames, flags, offset, ProcessFlags::channelsOfLayout(*flags),
                                vqDSP::kOutputsOfLayout);
}

} // namespace

int Z5Patch::channelsOfFlags(std::uint64_t flags)
{
    return ProcessFlags::channelsOfLayout(flags);
}

std::uint64_t Z5Patch::layoutBitsFor(int channels)
{
    std::uint64_t bits = 0;
    if (channels >= 3)
        bits |= ProcessFlags::kLayout4;
    if (channels >= 5)
        bits |= ProcessFlags::kLayout5;
    if (channels >= 6)
        bits |= ProcessFlags::kLayout6;
    if (channels >= 7)
        bits |= ProcessFlags::kLayout8;
    return bits;
}

bool Z5Patch::prepare(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    heldNotes.clear();
    bypassEffectsNow = bypassEffects;
    const float rate = streamInfo != nullptr ? streamInfo->sampleRate : vqStreamInfo::kDefaultSampleRate;
    lfo1.setRates(streamInfo, rate / kLfoRateDivider);
    lfo2.setRates(streamInfo, rate / kLfoRateDivider);
    applyAllParameters();
    for (Z5PartEntry* entry = newestSharedParts(); entry != nullptr && entry->slot != nullptr; ++entry) {
        Z5PartSlot* slot = entry->slot;
        if (slot->module != nullptr)
            slot->module->prepare(info);
        slot->runState.store(slot->mute || slot->solo != soloActive ? RunState::kReady : RunState::kActive,
                             std::memory_order_release);
    }
    partFadedOut.store(false, std::memory_order_relaxed);
    const int block = streamInfo != nullptr ? streamInfo->blockSize : vqStreamInfo::kDefaultBlockSize;
    rampStep = rate > 0.0f ? kRampsPerSecond / rate : 1.0f;
    if (block > 0 && rampStep * static_cast<float>(block) > 1.0f)
        rampStep = 1.0f / static_cast<float>(block);
    sendAndOutput.prepare(streamManager, rampStep);
    for (int meter = 0; meter < kMeters; ++meter)
        storeMeter(meter, 0.0f);
    auxGain = auxTarget;
    std::fill(std::begin(lastMpeNote), std::end(lastMpeNote), -1);
    return true;
}

void Z5Patch::process(float**, float** out, std::int64_t numFrames, std::uint64_t*, std::int64_t offset)
{
    installPendingParts();
    if (numFrames < 1)
        return;
    const int n = static_cast<int>(numFrames);
    std::uint64_t flags = kBlockStartFlags;
    bypassEffectsNow = bypassEffects;
    float** working = out;
    if (auxMode == 0) {
        const double position = streamInfo != nullptr ? streamInfo->songPosition - streamInfo->barStart : 0.0;
        lfo1.advance(numFrames, position);
        lfo2.advance(numFrames, position);
    } else {
        bypassEffectsNow = bypassEffectsNow || effectiveMute;
        if (streamManager == nullptr)
            return;
        if (auxMode == kAuxMaster) {
            working = streamManager->getOutput(0, 0)->channel;
            const int c = streamManager->getAuxChannels();
            if (c != 0)
                flags = 6 | layoutBitsFor(std::min(c, kMaxChannels));
        } else {
            const int send = static_cast<int>(auxMode - kFirstAuxSend);
            working = streamManager->getSend(send, 0)->channel;
            const int c = std::min(send == stereoOnlySend ? 2 : streamManager->getSendChannels(send), kMaxChannels);
            float start = auxGain;
            float step = 0.0f;
            if (auxGain != auxTarget && std::fabs(auxTarget - auxGain) < kAuxSettleDistance)
                auxGain = start = auxTarget;
            else if (auxGain != auxTarget)
                step = (auxTarget - auxGain) * rampStep;
            if (step != 0.0f || start != 1.0f) {
                for (int channel = 0; channel < c; ++channel) {
                    float* samples = working[channel];
                    if (samples == nullptr)
                        continue;
                    for (int i = 0; i < n; ++i)
                        samples[offset + i] *= start + static_cast<float>(i) * step;
                }
            }
            auxGain += static_cast<float>(n) * step;
            flags = kBlockStartFlags;
            if (c >= 1)
                flags = (flags | layoutBitsFor(c)) & ~kInputSilent;
        }
    }
    soloSeen = false;
    Z5PartEntry* array = currentParts.load(std::memory_order_acquire);
    for (Z5PartEntry* entry = array; entry != nullptr && entry->slot != nullptr; entry += 1 + entry->descendants)
        processPart(working, numFrames, &flags, offset, entry);
    soloActive = soloSeen;
    if ((flags & kFoldCentreFlag) != 0 && working != nullptr && working[2] != nullptr) {
        for (int i = 0; i < n; ++i) {
            working[0][offset + i] += working[2][offset + i];
            working[1][offset + i] += working[2][offset + i];
        }
    }
    if ((flags & kOutputSilent) != 0 || working == nullptr) {
        sendAndOutput.process(working, n, static_cast<int>(offset), 0);
        return;
    }
    const int c = channelsOfFlags(flags);
    sendAndOutput.process(working, n, static_cast<int>(offset), c);
    for (int channel = 0; channel < c && channel < kMaxChannels; ++channel) {
        float* samples = working[channel];
        if (samples == nullptr)
            continue;
        float peak = meterValue(kPeakOfChannel[channel]);
        Z5SendAndOutput::roughPeak(samples + offset, n, &peak);
        storeMeter(kPeakOfChannel[channel], peak);
        std::fill_n(samples + offset, n, 0.0f);
    }
}

void Z5Patch::processPart(float** buffers, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset,
                          Z5PartEntry* entry)
{
    Z5PartSlot* slot = entry->slot;
    const std::uint32_t kind = slot->kind;
    bool plays = false;
    if (kind == ModuleKind::kInstrument) {
        if (slot->solo) {
            soloSeen = true;
            plays = !slot->mute;
        } else {
            plays = !slot->mute && !soloActive;
        }
    } else {
        plays = !slot->mute && !(kind == ModuleKind::kEffect && bypassEffectsNow);
    }
    const int n = static_cast<int>(numFrames);
    auto passThrough = [flags] {
        if ((*flags & kInputSilent) == 0)
            *flags &= ~kOutputSilent;
    };
    // Processes with a crossfade against the dry input; fadingIn lowers the dry weight.
    auto crossfade = [&](bool fadingIn) {
        const int before = channelsOfFlags(*flags);
        float** dry = streamManager != nullptr ? streamManager->getAux(kScratchBus)->channel : nullptr;
        // The dry copy is made of the samples the module will read: none of them not finite.
        NonFiniteSamples::silence(buffers, before, numFrames, offset);
        for (int channel = 0; dry != nullptr && channel < before; ++channel)
            if (dry[channel] != nullptr && buffers[channel] != nullptr)
                std::memcpy(dry[channel], buffers[channel] + offset, sizeof(float) * static_cast<std::size_t>(n));
        processSlotModule(slot, buffers, numFrames, flags, offset);
        const int after = channelsOfFlags(*flags);
        float d = 0.0f;
        if (fadingIn)
            d = slot->partGain - rampStep * static_cast<float>(n) > 0.0f ? -rampStep : -slot->partGain / static_cast<float>(n);
        else
            d = slot->partGain + rampStep * static_cast<float>(n) < 1.0f ? rampStep
                                                                         : (1.0f - slot->partGain) / static_cast<float>(n);
        for (int channel = 0; channel < before && buffers != nullptr; ++channel) {
            float* wet = buffers[channel];
            const float* input = dry != nullptr ? dry[channel] : nullptr;
            if (wet == nullptr)
                continue;
            float g = slot->partGain;
            for (int i = 0; i < n; ++i) {
                const float drySample = input != nullptr ? input[i] : 0.0f;
                wet[offset + i] += (drySample - wet[offset + i]) * g;
                g += d;
            }
        }
        for (int channel = before; channel < after && buffers != nullptr; ++channel) {
            float* added = buffers[channel];
            if (added == nullptr)
                continue;
            float g = slot->partGain;
            for (int i = 0; i < n; ++i) {
                added[offset + i] *= 1.0f - g;
                g += d;
            }
        }
        slot->partGain = std::clamp(slot->partGain + d * static_cast<float>(n), 0.0f, 1.0f);
    };

    // The run state is read once; idle may claim a faded-out part meanwhile (kResetting), which
    // then passes through like a faded-out one, and only this thread moves it otherwise.
    std::uint32_t state = slot->runState.load(std::memory_order_acquire);
    const std::uint32_t before = state;
    if (plays) {
        if (state == RunState::kReady) {
            slot->partGain = kind == ModuleKind::kMidiPart ? 0.0f : 1.0f;
            state = RunState::kFading;
        }
        switch (state) {
        case RunState::kFading:
            crossfade(true);
            if (slot->partGain < kFadeEndsBelow)
                state = RunState::kActive;
            break;
        case RunState::kActive:
            processSlotModule(slot, buffers, numFrames, flags, offset);
            break;
        default:
            passThrough();
            break;
        }
    } else {
        if (state == RunState::kActive) {
            state = RunState::kFading;
            slot->partGain = 0.0f;
        }
        if (state == RunState::kFading) {
            crossfade(false);
            if (kind == ModuleKind::kMidiPart)
                slot->partGain = 1.0f;
            if (slot->partGain > kFadeEndsAbove || kind == ModuleKind::kMidiPart)
                state = RunState::kFadedOut;
        } else {
            passThrough();
            if (kind == ModuleKind::kMidiPart) {
                Z5PartEntry* end = entry + 1 + entry->descendants;
                for (Z5PartEntry* child = entry + 1; child < end && child->slot != nullptr;
                     child += 1 + child->descendants)
                    processPart(buffers, numFrames, flags, offset, child);
            }
        }
    }
    if (state != before) {
        slot->runState.store(state, std::memory_order_release);
        if (state == RunState::kFadedOut)
            partFadedOut.store(true, std::memory_order_release);
    }
    if ((*flags & kOutputSilent) == 0)
        *flags &= ~kInputSilent;
}

} // namespace Ysk::Z5M
