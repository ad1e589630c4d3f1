#pragma once
// The interface of every module of the DSP library: parameters normalised to 0..1 and
// described by a static table, block processing with flags, raw MIDI and data blocks by
// four-character id. Its owner calls process, setParameter and handleMidi on the audio thread,
// and those never allocate; getParameter may also come from another thread.

#include "dsp/base/FourCharCode.h"
#include "dsp/base/parameters/vqParameterType.h"
#include "dsp/base/vqStreamInfo.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

namespace Ysk::Z5M {

class vqDSP;
class InstanceDescriptors;

// Bits of the flags word that process receives by pointer.
namespace ProcessFlags {
constexpr std::uint64_t kInputSilent = 0x1;
constexpr std::uint64_t kOutputSilent = 0x2;  // set by a module that skipped its processing
constexpr std::uint64_t kOutputsInvalid = 0x4; // cleared by the first module that writes the outputs
// Channel layout, set cumulatively; the highest bit means 4, 5, 6 or 8 channels, none means 2.
constexpr std::uint64_t kLayout4 = 0x100000;
constexpr std::uint64_t kLayout5 = 0x200000;
constexpr std::uint64_t kLayout6 = 0x400000;
constexpr std::uint64_t kLayout8 = 0x800000;

// The channel count the layout bits of flags give.
constexpr int channelsOfLayout(std::uint64_t flags)
{
    if ((flags & kLayout8) != 0)
        return 8;
    if ((flags & kLayout6) != 0)
        return 6;
    if ((flags & kLayout5) != 0)
        return 5;
    if ((flags & kLayout4) != 0)
        return 4;
    return 2;
}
} // namespace ProcessFlags

// Bits of the changes mask that tempoChanged receives.
namespace TransportChange {
constexpr std::uint32_t kStopped = 0x2;
constexpr std::uint32_t kStarted = 0x4;
constexpr std::uint32_t kPositionMoved = 0x8; // positionJump holds the jump in beats
constexpr std::uint32_t kTempo = 0x20;
constexpr std::uint32_t kBarLength = 0x40;
} // namespace TransportChange

// Events a module sends its observer.
namespace ObserverEvent {
constexpr int kReleased = 0;          // index −1
constexpr int kParameterChanged = 1;  // index, new value
constexpr int kDescriptorChanged = 3; // index
constexpr int kVoiceRequest = 4;      // index: the voice tag; data: a 32-bit answer, 1 grants
constexpr int kVoiceAllocated = 5;    // data: one 32-bit integer
constexpr int kSynthEvent = 6;        // data: one 32-bit integer
constexpr int kVoicesReset = 7;       // index −1, no data
constexpr int kPatchEvent = 131;
} // namespace ObserverEvent

// Told about a module's own events; owned by the module. Called on the module's thread.
class vqObserver {
public:
    virtual void notify(vqDSP* source, int event, std::int64_t index, const void* data, int dataSize,
                        float value) = 0;
    virtual void idle() {}
    virtual int wantsEvents() { return 0; }
    virtual ~vqObserver() = default;
};

// What a module's owner offers it; modules implement it too, so that they nest.
class vqDSP_Parent {
public:
    virtual ~vqDSP_Parent() = default;
    virtual bool setData(std::uint32_t id, const void* data, std::int64_t size) { return false; }
    virtual bool hasData(std::uint32_t id) { return true; }
    // The block behind id and its size; by default null and size 0.
    virtual void* getData(std::uint32_t id, std::int64_t* size)
    {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    virtual int reservedParentQuery() { return 0; }
    virtual void setChildParameter(vqDSP* child, int index, float value) {}
    virtual void routeChildParameter(vqDSP* child, int index, float value) {}
};

class vqDSP : public vqDSP_Parent {
public:
    // The default process clears at most this many output channels.
    static constexpr int kMaxClearedOutputs = 6;

    vqDSP(vqDSP_Parent* parent, vqStreamInfo* info) : parent(parent), streamInfo(info) {}
    ~vqDSP() override = default;
    vqDSP(const vqDSP&) = delete;
    vqDSP& operator=(const vqDSP&) = delete;

    // Tells the observer (event 0, index −1), then deletes the module.
    virtual void release();
    // Stores info when it is not null. Owners call it before the first block and after
    // every change of the stream record; overrides call the base first.
    virtual bool prepare(vqStreamInfo* info);
    virtual void tempoChanged(std::uint32_t changes, double positionJump) {}
    // Frames offset .. offset + numFrames − 1 of each channel; in and out may be the same.
    // The default clears the outputs when kOutputsInvalid is set.
    virtual void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                         std::int64_t offset);
    // What owners call in place of process: the same block with every sample kept finite. NaN
    // and infinite samples of the first numInputs inputs are made silence before the module reads
    // them; when the first numOutputs outputs of the block are not all finite (a state that
    // diverged), they are made silence and the module is cleared as a voice clear does it, by
    // prepare on its unchanged record. One read pass over the inputs and one over the outputs.
    // numOutputs kOutputsOfLayout: as many as the layout bits of the flags give after the block.
    static constexpr int kOutputsOfLayout = -1;
    void processFinite(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset,
                       int numInputs, int numOutputs);
    virtual void processFrame(float* in, float* out) {}
    // message points at a status byte and its data bytes; true when the module used it.
    virtual bool handleMidi(const std::uint8_t* message) { return false; }
    virtual bool handleMidiOnBus(const std::uint8_t* message, int bus) { return handleMidi(message); }
    virtual bool reservedModuleFlag() { return true; }
    virtual int reservedModuleCount() { return 0; }
    virtual int reservedModuleKind() { return 0; }
    virtual void idle();
    // which 0: the visible parameters; otherwise all of them.
    virtual std::int64_t getNumParameters(int which);
    // The index whose descriptor id equals id, searching from hint and wrapping; −1 when none.
    virtual std::int64_t findParameter(const char* id, int hint);
    // Stores the value and tells the observer (event 1); overrides call it first. An index
    // outside the stored values changes nothing.
    virtual void setParameter(int index, float value);
    virtual std::uint32_t getParameterHint(int index);
    // The stored value; 0 for an index outside them. Any thread.
    virtual float getParameter(int index);
    virtual float reservedParameterQuery(int index, int* out);
    virtual int reservedIndexQuery() { return -1; }
    virtual void resetToDefaults();
    virtual bool reservedStateFlag() { return true; }
    virtual bool isParameterInfoDynamic(int index) { return false; }
    // The descriptor of index; an override may point its type elsewhere first.
    virtual const vqParameterInfo* getParameterInfo(int index);
    virtual bool isParameterHidden(int index) { return false; }
    virtual void reset(bool hard) {}

    // A parameter's normalised value by index, as an owner holds it.
    using ParameterValues = std::function<float(int index)>;
    // The delay in samples the module puts on its signal at `sampleRate` with its parameters at
    // `valueOf`. Reads nothing the audio thread writes and changes nothing, so an owner may ask
    // from its UI thread at any time; 0 for modules that add none.
    virtual std::int32_t latencyFor(float sampleRate, const ParameterValues& valueOf) const { return 0; }

    // Stores the table and counts and seeds every value with its descriptor's default.
    // A later call with a larger total grows the values and keeps those already held.
    void declareParameters(const vqParameterInfo* table, std::int64_t numVisible, std::int64_t numTotal);
    void resetParameterToDefault(int index);
    // Parameters whose descriptor this instance switches (a time in ms or in beats, say):
    // getParameterInfo answers their selected copy first. The holder is a member of the module.
    void useInstanceDescriptors(const InstanceDescriptors& switched) { instanceDescriptors = &switched; }
    // Takes ownership; a previous observer is deleted.
    void setObserver(vqObserver* newObserver) { observer.reset(newObserver); }
    // The observer, for an owner that reports on the module's behalf; null when none.
    vqObserver* getObserver() const { return observer.get(); }
    // Blocks whose output processFinite found not finite, each of which cleared the module.
    std::uint64_t getNonFiniteResets() const { return nonFiniteResets; }
    // Input samples processFinite made silence because they were not finite.
    std::uint64_t getNonFiniteInputs() const { return nonFiniteInputs; }

protected:
    // setParameter(i, its stored value, 0 past them) for i in first .. end − 1, as a prepare does
    // so that every value is worked out again for the new rate and buffers.
    void applyStoredValues(std::int64_t end, std::int64_t first = 0);
    // Whether index lies inside the stored values.
    bool holdsValue(std::int64_t index) const { return index >= 0 && index < std::min(numTotal, valueCapacity); }
    // A stored value, read and written whole while another thread may set it (relaxed atomic
    // access: no ordering, no tearing); index within the declared total.
    float readValue(int index) const
    {
        float v = 0.0f;
        __atomic_load(&values[index], &v, __ATOMIC_RELAXED);
        return v;
    }
    void storeValue(int index, float value) { __atomic_store(&values[index], &value, __ATOMIC_RELAXED); }

    vqDSP_Parent* parent;
    vqStreamInfo* streamInfo;
    std::unique_ptr<float[]> values;
    const vqParameterInfo* descriptors = nullptr;
    std::int64_t numVisible = 0;
    std::int64_t numTotal = 0;
    std::unique_ptr<vqObserver> observer;

private:
    std::int64_t valueCapacity = 0;
    const InstanceDescriptors* instanceDescriptors = nullptr;
    std::uint64_t nonFiniteResets = 0;
    std::uint64_t nonFiniteInputs = 0;
};

} // namespace Ysk::Z5M
