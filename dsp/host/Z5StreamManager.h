#pragma once
// Audio routing hub of one patch: binds the host's channels each block and offers the main
// output, 31 extra stereo outputs, four send buses, three aux buses and the host inputs, all
// in the library's surround order; folds centre and LFE into stereo at the end of a block.
// prepare runs while no block is processed; the per-block calls run on the patch's thread
// and never allocate.

#include "dsp/base/Z5Surround.h"

#include <cstdint>

namespace Ysk::Z5M {

namespace SurroundSlot {
constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kLeftSurround = 2;
constexpr int kRightSurround = 3;
constexpr int kCentre = 4;
constexpr int kLfe = 5;
constexpr int kLeftCentre = 6;
constexpr int kRightCentre = 7;
constexpr int kCount = 8;
} // namespace SurroundSlot

// A block-sized buffer allocated by prepare and reused while the frame count stays.
struct Z5AudioBuffer {
    Z5AudioBuffer() = default;
    ~Z5AudioBuffer() { delete[] data; }
    Z5AudioBuffer(const Z5AudioBuffer&) = delete;
    Z5AudioBuffer& operator=(const Z5AudioBuffer&) = delete;

    // Keeps and clears the buffer when its length matches, else allocates it anew, cleared.
    void prepare(int frames);
    void clear();

    float* data = nullptr;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    bool flag = false;
};

struct Z5ChannelSet {
    float* channel[SurroundSlot::kCount] = {};
};

struct Z5SendBus {
    Z5ChannelSet set;
    Z5AudioBuffer buffers[SurroundSlot::kCount];
    std::int32_t channelsWritten = 0;
};

struct Z5OutputPort {
    Z5ChannelSet set;
    Z5AudioBuffer centre;
    Z5AudioBuffer lfe;
    bool enabled = false;
    std::int32_t channelsWritten = 0;
};

struct Z5AuxBus {
    Z5AudioBuffer buffers[SurroundSlot::kCount];
    Z5ChannelSet set;
};

class Z5StreamManager : public Z5Surround {
public:
    static constexpr int kSends = 4;
    static constexpr int kOutputs = 32;
    static constexpr int kAuxBuses = 3;
    static constexpr int kReplacingAuxBus = 2; // replaces output 0 while the aux output is on
    static constexpr int kMaxLayoutChannels = 8;
    static constexpr float kCentreFoldGain = 0.7071068f;
    static constexpr float kLfeFoldGain = 0.1f;
    // Host channel per library slot; −1 where the layout has none.
    using Layout = int[SurroundSlot::kCount];

    Z5StreamManager();
    ~Z5StreamManager() override = default;
    Z5StreamManager(const Z5StreamManager&) = delete;
    Z5StreamManager& operator=(const Z5StreamManager&) = delete;

    void prepare(int frames, int channels);
    // Enables the extra output of a host channel past the main ones; other channels are ignored.
    void setHostChannelActive(int channel, bool active);
    void setOutputsToMain(bool on) { outputsToMain = on; }
    void setAuxOutput(bool on) { auxOutput = on; }
    bool isAuxOutput() const { return auxOutput; }

    void beginBlock(float** inputs, float** outputs, int frames, int offset);
    // Output index 0..31; 0 is aux bus 2 while the aux output is on. Other indices write to
    // the main port, never to the aux bus.
    Z5ChannelSet* getOutput(int index, int channels);
    // Send 0..3, else null.
    Z5ChannelSet* getSend(int send, int channels);
    // Aux bus 0..2, else null.
    Z5ChannelSet* getAux(int bus);
    // The host inputs in library order, with the channel count the layout reports.
    Z5ChannelSet* getInputs(int* count);
    int getOutputChannels(int port) const;
    int getSendChannels(int send) const;
    int getAuxChannels() const { return auxChannelsWritten; }
    void foldOutputs(int frames, int offset);

    int getMainChannels() const { return mainChannels; }
    // Frames of the buffers prepare made (the silent input among them).
    int getPreparedFrames() const { return preparedFrames; }
    bool isPortEnabled(int port) const { return port >= 0 && port < kOutputs && outputs[port].enabled; }
    const float* getOutputCentreScratch(int port) const { return outputs[port].centre.data; }
    const float* getOutputLfeScratch(int port) const { return outputs[port].lfe.data; }
    // The host layout used for a surround host of this many channels (3..8; more use 8).
    static const Layout* hostLayout(int channels);

private:
    // The block span clamped to the prepared frames; false when it is empty.
    bool span(int frames, int offset, int* first, int* last) const;
    static void fold(float* left, float* right, float* source, float gain, int first, int last);
    void bindPortScratch(Z5OutputPort& port);

    int requestedChannels = 0;
    int mainChannels = 2;
    bool surround = false;
    int preparedFrames = 0;
    float** hostInputs = nullptr;
    Z5ChannelSet inputView;
    Z5SendBus sends[kSends];
    Z5OutputPort outputs[kOutputs];
    bool outputsToMain = false;
    Z5AuxBus aux[kAuxBuses];
    bool auxOutput = false;
    std::int32_t auxChannelsWritten = 0;
    Z5AudioBuffer silence;
};

} // namespace Ysk::Z5M
