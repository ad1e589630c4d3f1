/*
 * Maps surround slots to host channels or owned buffers, so that writers can mix eight slots
 * without knowing the host layout. prepare sizes the buffers, beginBlock binds and clears the host
 * outputs, and the getters then hand out channel sets while recording how many channels were asked
 * for. foldOutputs uses those counts after the writers are done to add centre and LFE scratch to a
 * left and right pair. Channel sets hold bare pointers, so they must be rebound whenever a buffer
 * is reallocated or the host supplies new channels.
 */
#include "dsp/host/Z5StreamManager.h"

#include <algorithm>
#include <cstring>

namespace Ysk::Z5M {

namespace Z5StreamManagerHelpers {

// A kNone slot has no channel, while a kSilent slot is readable and points at a zeroed buffer.
constexpr int kNone = -1;
constexpr int kSilent = -2;
// Host layout rows start at three channels, so this is subtracted from the channel count to find
// the row.
constexpr int kFirstSurroundLayout = 3;
constexpr int kStereo = 2;
constexpr int kQuadChannels = 4;
constexpr int kChannelsWithLfe = 6;

// Rows for 3 to 8 host channels: L, R, Ls, Rs, C, LFE, Lc, Rc.
const Z5StreamManager::Layout kHostLayouts[] = {
    { 0, 2, 0, 2, 1, kNone, 0, 2 },
    { 0, 1, 2, 3, kNone, kNone, 0, 1 },
    { 0, 2, 3, 4, 1, kNone, 0, 2 },
    { 0, 2, 3, 4, 1, 5, 0, 2 },
    { 0, 4, 5, 6, 2, kNone, 1, 3 },
    { 0, 4, 5, 6, 2, 7, 1, 3 },
};

// The count is what a reader is told and can exceed the host's channels: three become five with
// silent surrounds, seven become eight with a silent LFE. No slot below count is kNone, so a
// reader can walk from 0 to count − 1.
struct InputLayout {
    int slots[SurroundSlot::kCount];
    int count;
};

// Rows for 0 to 8 host input channels.
const InputLayout kInputLayouts[] = {
    { { kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone }, 0 },
    { { 0, kNone, kNone, kNone, kNone, kNone, kNone, kNone }, 1 },
    { { 0, 1, kNone, kNone, kNone, kNone, kNone, kNone }, 2 },
    { { 0, 2, kSilent, kSilent, 1, kNone, kNone, kNone }, 5 },
    { { 0, 1, 2, 3, kNone, kNone, kNone, kNone }, 4 },
    { { 0, 2, 3, 4, 1, kNone, kNone, kNone }, 5 },
    { { 0, 2, 3, 4, 1, 5, kNone, kNone }, 6 },
    { { 0, 4, 5, 6, 2, kSilent, 1, 3 }, 8 },
    { { 0, 4, 5, 6, 2, 7, 1, 3 }, 8 },
};

void clearSpan(float* channel, int first, int last)
{
    // An empty or reversed span must stop here, since a negative difference would turn into a huge
    // size in the cast.
    if (channel != nullptr && last > first)
        std::memset(channel + first, 0, sizeof(float) * static_cast<std::size_t>(last - first));
}

} // namespace Z5StreamManagerHelpers

void Z5AudioBuffer::prepare(int frames)
{
    if (frames <= 0)
        return;
    // A matching size keeps the same memory, and pointers copied from data stay valid. Any other
    // size frees it, so callers copy data again after each prepare.
    if (data == nullptr || length + offset != static_cast<std::uint32_t>(frames)) {
        delete[] data;
        data = new float[static_cast<std::size_t>(frames)];
        length = static_cast<std::uint32_t>(frames);
        offset = 0;
    }
    clear();
}

void Z5AudioBuffer::clear()
{
    if (data != nullptr)
        std::memset(data, 0, sizeof(float) * length);
}

// Port 0 is the main output and starts enabled; setHostChannelActive computes ports from 1 upwards
// and cannot turn it off.
Z5StreamManager::Z5StreamManager() { outputs[0].enabled = true; }

const Z5StreamManager::Layout* Z5StreamManager::hostLayout(int channels)
{
    using namespace Z5StreamManagerHelpers;
    if (channels < kFirstSurroundLayout)
        return nullptr;
    // Three channels use row 0 and eight use row 5; ten are limited to eight and use row 5 as
    // well.
    return &kHostLayouts[std::min(channels, kMaxLayoutChannels) - kFirstSurroundLayout];
}

void Z5StreamManager::bindPortScratch(Z5OutputPort& port)
{
    // A stereo pair has no channel for centre or LFE, so both slots lead to the port's own scratch
    // until foldOutputs. beginBlock repeats this binding because the set may since have been
    // overwritten with host channels or with the main port's set.
    port.set.channel[SurroundSlot::kCentre] = port.centre.data;
    port.set.channel[SurroundSlot::kLfe] = port.lfe.data;
}

void Z5StreamManager::prepare(int frames, int channels)
{
    requestedChannels = std::max(channels, 0);
    // A host with no channels or one still gets a stereo main pair. requestedChannels keeps the
    // real number, from which getInputs chooses its layout.
    mainChannels = std::max(requestedChannels, Z5StreamManagerHelpers::kStereo);
    surround = requestedChannels > Z5StreamManagerHelpers::kStereo;
    // Without frames the channel settings change but the buffers and preparedFrames stay as they
    // were.
    if (frames <= 0)
        return;
    preparedFrames = frames;
    for (int slot = 0; slot < SurroundSlot::kCount; ++slot) {
        for (Z5AuxBus& bus : aux) {
            bus.buffers[slot].prepare(frames);
            bus.set.channel[slot] = bus.buffers[slot].data;
        }
        for (Z5SendBus& send : sends) {
            send.buffers[slot].prepare(frames);
            send.set.channel[slot] = send.buffers[slot].data;
            send.channelsWritten = 0;
        }
    }
    for (Z5OutputPort& port : outputs) {
        port.channelsWritten = 0;
        port.centre.prepare(frames);
        port.lfe.prepare(frames);
        bindPortScratch(port);
    }
    // Zeroed here and not again per block, so input slots that point to it must only be read.
    silence.prepare(frames);
}

void Z5StreamManager::setHostChannelActive(int channel, bool active)
{
    if (channel < mainChannels)
        return;
    // Extra outputs are pairs after the main channels: with two main channels, 2 and 3 belong to
    // port 1, 4 and 5 to port 2. Either channel sets the flag of the whole pair, so the last call
    // decides. prepare must have set mainChannels first.
    const int port = (channel - mainChannels) / 2 + 1;
    if (port >= kOutputs)
        return;
    outputs[port].enabled = active;
}

// With 512 prepared frames, offset 480 and 64 frames give 480 to 512. A negative offset shortens
// the span: −16 and 64 give 0 to 48.
bool Z5StreamManager::span(int frames, int offset, int* first, int* last) const
{
    *first = std::max(offset, 0);
    *last = std::min(offset + std::max(frames, 0), preparedFrames);
    return *last > *first;
}

void Z5StreamManager::beginBlock(float** inputs, float** hostOutputs, int frames, int offset)
{
    using namespace Z5StreamManagerHelpers;
    int first = 0;
    int last = 0;
    const bool hasSpan = span(frames, offset, &first, &last);
    // Only the pointer is kept, so the host's array must stay valid while getInputs is in use.
    hostInputs = inputs;
    for (Z5SendBus& send : sends)
        send.channelsWritten = 0;
    auxChannelsWritten = 0;
    if (hostOutputs == nullptr)
        return;
    // The outputs are cleared before any writer runs because writers add to them. The array needs
    // an entry for each main channel, and a null entry is skipped.
    if (hasSpan)
        for (int channel = 0; channel < mainChannels; ++channel)
            clearSpan(hostOutputs[channel], first, last);
    for (int k = 1; k < kOutputs; ++k) {
        Z5OutputPort& port = outputs[k];
        port.channelsWritten = 0;
        // A disabled port's host entries are not read. Its old set is harmless because its zeroed
        // count makes getOutput copy the main port's set on first use.
        if (!port.enabled)
            continue;
        // With two main channels, port 3 takes host channels 6 and 7.
        float* left = hostOutputs[mainChannels + 2 * (k - 1)];
        float* right = hostOutputs[mainChannels + 2 * (k - 1) + 1];
        // The three left slots share one channel, as do the three right ones, so surround material
        // adds up in the stereo pair.
        port.set.channel[SurroundSlot::kLeft] = left;
        port.set.channel[SurroundSlot::kLeftSurround] = left;
        port.set.channel[SurroundSlot::kLeftCentre] = left;
        port.set.channel[SurroundSlot::kRight] = right;
        port.set.channel[SurroundSlot::kRightSurround] = right;
        port.set.channel[SurroundSlot::kRightCentre] = right;
        bindPortScratch(port);
        if (hasSpan) {
            clearSpan(left, first, last);
            clearSpan(right, first, last);
        }
    }
    Z5OutputPort& main = outputs[0];
    bindPortScratch(main);
    if (!surround) {
        main.channelsWritten = Z5StreamManagerHelpers::kStereo;
        for (int slot : { SurroundSlot::kLeft, SurroundSlot::kLeftSurround, SurroundSlot::kLeftCentre })
            main.set.channel[slot] = hostOutputs[0];
        for (int slot : { SurroundSlot::kRight, SurroundSlot::kRightSurround, SurroundSlot::kRightCentre })
            main.set.channel[slot] = hostOutputs[1];
        return;
    }
    main.channelsWritten = std::min(mainChannels, kMaxLayoutChannels);
    // surround implies at least three main channels, so hostLayout cannot return null here.
    const Layout& layout = *hostLayout(mainChannels);
    for (int slot = 0; slot < SurroundSlot::kCount; ++slot)
        if (layout[slot] != kNone)
            main.set.channel[slot] = hostOutputs[layout[slot]];
}

Z5ChannelSet* Z5StreamManager::getOutput(int index, int channels)
{
    // Only a direct request for output 0 is replaced by the aux bus; a disabled port redirected
    // below still writes to the main port.
    if (index == 0 && auxOutput) {
        auxChannelsWritten = std::max(auxChannelsWritten, channels);
        return &aux[kReplacingAuxBus].set;
    }
    // Out-of-range indices (a locked send stage asks for −2) write to the main port itself.
    if (index < 0 || index >= kOutputs)
        index = 0;
    Z5OutputPort& port = outputs[index];
    if (index != 0 && (!port.enabled || outputsToMain)) {
        // The copy is made once per block, on the port's first use, and the set then serves later
        // writers. beginBlock must therefore have bound the main port already.
        if (port.channelsWritten == 0)
            port.set = outputs[0].set;
        // What lands in the main port's centre and LFE scratch is folded with the main port.
        outputs[0].channelsWritten = std::max(outputs[0].channelsWritten, channels);
    }
    port.channelsWritten = std::max(port.channelsWritten, channels);
    return &port.set;
}

Z5ChannelSet* Z5StreamManager::getSend(int send, int channels)
{
    if (send < 0 || send >= kSends)
        return nullptr;
    // The largest request in the block counts, so a stereo writer after a six-channel one leaves
    // it at 6. beginBlock resets this count but not the bus samples.
    sends[send].channelsWritten = std::max(sends[send].channelsWritten, channels);
    return &sends[send].set;
}

Z5ChannelSet* Z5StreamManager::getAux(int bus)
{
    if (bus < 0 || bus >= kAuxBuses)
        return nullptr;
    return &aux[bus].set;
}

Z5ChannelSet* Z5StreamManager::getInputs(int* count)
{
    using namespace Z5StreamManagerHelpers;
    // Uses the requested count, not mainChannels, so a mono host reports one input and a host
    // without channels gets null.
    const int channels = std::min(requestedChannels, kMaxLayoutChannels);
    if (channels == 0 || hostInputs == nullptr) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    const InputLayout& layout = kInputLayouts[channels];
    for (int slot = 0; slot < SurroundSlot::kCount; ++slot) {
        const int source = layout.slots[slot];
        // The view is one shared member that the next call overwrites. For three host channels,
        // right reads host channel 2, centre reads 1 and both surrounds read silence.
        inputView.channel[slot] = source >= 0 ? hostInputs[source] : source == kSilent ? silence.data : nullptr;
    }
    if (count != nullptr)
        *count = layout.count;
    return &inputView;
}

int Z5StreamManager::getOutputChannels(int port) const
{
    return port >= 0 && port < kOutputs ? outputs[port].channelsWritten : 0;
}

int Z5StreamManager::getSendChannels(int send) const
{
    return send >= 0 && send < kSends ? sends[send].channelsWritten : 0;
}

// Adds the same share to both sides, so a centre sample of 0.5 puts about 0.354 into each.
// Clearing the source afterwards keeps the scratch from being folded twice or leaking into the
// next block; source must therefore not be the same channel as left or right.
void Z5StreamManager::fold(float* left, float* right, float* source, float gain, int first, int last)
{
    using namespace Z5StreamManagerHelpers;
    if (source == nullptr)
        return;
    for (int i = first; i < last; ++i) {
        const float folded = gain * source[i];
        if (left != nullptr)
            left[i] += folded;
        if (right != nullptr)
            right[i] += folded;
    }
    clearSpan(source, first, last);
}

void Z5StreamManager::foldOutputs(int frames, int offset)
{
    using namespace Z5StreamManagerHelpers;
    int first = 0;
    int last = 0;
    if (!span(frames, offset, &first, &last))
        return;
    Z5OutputPort& main = outputs[0];
    float* left = main.set.channel[SurroundSlot::kLeft];
    float* right = main.set.channel[SurroundSlot::kRight];
    if (surround) {
        // If the slot still points to the scratch, the layout gave LFE no host channel and it must
        // be folded; otherwise the host receives it directly.
        if (main.set.channel[SurroundSlot::kLfe] == main.lfe.data)
            fold(left, right, main.lfe.data, kLfeFoldGain, first, last);
        // Four channels is the only surround layout without a centre.
        if (requestedChannels == kQuadChannels)
            fold(left, right, main.centre.data, kCentreFoldGain, first, last);
    } else {
        // The counts tell whether a writer could have reached the scratch: centre is slot 4 and
        // LFE slot 5. Folding a scratch that stayed at zero changes nothing.
        if (main.channelsWritten >= kQuadChannels)
            fold(left, right, main.centre.data, kCentreFoldGain, first, last);
        if (main.channelsWritten >= kChannelsWithLfe)
            fold(left, right, main.lfe.data, kLfeFoldGain, first, last);
    }
    // The extra ports wrote into the main port's set, whose scratch has just been folded.
    if (outputsToMain)
        return;
    for (int k = 1; k < kOutputs; ++k) {
        Z5OutputPort& port = outputs[k];
        // A disabled port's audio went to the main port, so its own scratch holds nothing to fold.
        if (!port.enabled || port.channelsWritten < kQuadChannels)
            continue;
        float* portLeft = port.set.channel[SurroundSlot::kLeft];
        float* portRight = port.set.channel[SurroundSlot::kRight];
        fold(portLeft, portRight, port.centre.data, kCentreFoldGain, first, last);
        if (port.channelsWritten == SurroundSlot::kCount)
            fold(portLeft, portRight, port.lfe.data, kLfeFoldGain, first, last);
    }
}

} // namespace Ysk::Z5M
