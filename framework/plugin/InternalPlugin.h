#pragma once
// Base of every engine module and of the instrument: uid, parameters with dirty
// masks, program state, host accessors and the block loop that cuts each block at
// MIDI events and control ticks. Set up on the UI thread; the loop runs on the audio thread.

#include "framework/midi/MidiEventsProcessor.h"
#include "framework/midi/MidiEventsSource.h"
#include "framework/events/ObjectWithUID.h"
#include "framework/plugin/PluginView.h"
#include "framework/state/Serializable.h"
#include "framework/threading/ThrottledRefresh.h"

#include <picojson.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Vudarar {

class InternalPlugin;
class LocalEvents;
class VstPlugin;

// Whatever holds modules and can remove (and delete) one of them.
class InternalPluginContainer {
public:
    virtual ~InternalPluginContainer() = default;
    virtual void removePlugin(InternalPlugin* plugin) = 0;
};

class InternalPlugin : public ObjectWithUID<InternalPlugin>,
                       public ThrottledRefresh,
                       public MidiEventsProcessor,
                       public Serializable {
public:
    static constexpr const char* kDefaultProgramName = "Default";
    // Stands for the default value in a stored parameter array.
    static constexpr const char* kDefaultValuePlaceholder = "-";
    static constexpr unsigned kRefreshIntervalMs = 102;
    static constexpr std::int32_t kInitialControlCountdown = 65535;
    // Parameters 0 .. kMaxTrackedParameters - 1 have a dirty bit; a stored
    // array may also grow a module up to this count.
    static constexpr int kMaxTrackedParameters = 128;
    static constexpr int kMaskWordBits = 64;
    static constexpr int kNumMaskWords = kMaxTrackedParameters / kMaskWordBits;

    // Host values answered when the module has no host.
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr float kDefaultTempo = 120.0f;

    // Registers under `uid` (a generated time stamp when empty); the registry may rename it.
    InternalPlugin(LocalEvents* owner, UidRegistry* uidRegistry, const std::string& uid);
    ~InternalPlugin() override;

    virtual bool isSilent() { return false; }
    virtual void pluginNotification(std::uint32_t code) {}
    virtual void unregisterFromOwner() {}
    // Removes the module through its container, or closes, stops, unregisters and deletes it.
    virtual void destroy();
    virtual void start();
    virtual void stop() { controlPeriod = 0; }
    virtual void suspend() {}
    virtual void resume() {}
    // A host's reset carried out by a block (audio thread, inside the block under the host's
    // processing mutex): what a suspend and then a resume do to the sound, `between(context)`
    // running between the two; true once carried out. The base, which holds no module structure,
    // always carries it out. An instrument answers false, nothing done, while it admits no block
    // (a rebuild holds it); a later block tries again. Allocates nothing and waits for nothing
    // another thread holds.
    using ResetStep = void (*)(void* context);
    virtual bool resetInBlock(ResetStep between, void* context);
    virtual void playbackStarted() {}
    virtual void playbackStopped() {}
    virtual void setSampleRate(float rate) {}
    virtual void setBlockSize(std::int32_t size) {}
    // The module structure of an instrument: a host prepare (rate, block size, mains on and
    // off) holds it for its whole run, taken before the block's processing mutex, and so does
    // every rebuild of the modules, so that neither walks what the other frees. Any thread but
    // the audio thread; nests on one thread. Nothing to hold in a module without a structure.
    virtual void lockStructure() {}
    virtual void unlockStructure() {}
    // The same without waiting: false while another thread holds the structure.
    virtual bool tryLockStructure() { return true; }
    virtual std::uint32_t getControlPeriod() { return 0; }
    virtual float getControlPeriodInverse();

    virtual void setProgramName(const std::string& name);
    virtual const std::string& getProgramName() { return programName; }
    virtual std::string getPath() = 0;

    // The block loop (audio thread): overwriting, or adding into, the outputs.
    virtual void processReplacing(IMidiEventsSource& events, float** inputs, float** outputs, int numSamples);
    virtual void process(IMidiEventsSource& events, float** inputs, float** outputs, int numSamples);

    virtual int getNumInputs() = 0;
    virtual int getNumOutputs() = 0;
    virtual std::string getPluginName(bool fullState) = 0;

    // Parameters.
    virtual int getNumParameters() = 0;
    virtual void resizeParameters(int count);
    virtual std::string getParameterName(int index) = 0;
    virtual float getParameterDefault(int index);
    virtual int getParameterNumSteps(int index) { return 0; }
    virtual int getParameterType(int index) { return 0; }
    virtual std::pair<float, float> getParameterRange(int index) { return { 0.0f, 100.0f }; }
    virtual bool isParameterBipolar(int index) { return false; }
    virtual float getParameter(int index);
    virtual void beginEdit(int index) {}
    virtual void endEdit(int index) {}
    // Stores the (filtered) value and marks it dirty for the audio thread and the UI.
    virtual void setParameter(int index, float value);
    virtual float getNormalizedValueFromText(int index, const std::string& text);
    virtual float normalizeParameterValue(int index, float value);
    // Audio thread: applies every parameter set since the last flush, once, with its latest value.
    virtual void flushDirtyParameters();
    virtual void filterParameterValue(int index, float& value) {}
    virtual void applyParameter(int index, float value) = 0;
    virtual std::string getParameterDisplay(int index, float value);

    // Views.
    virtual void closeView();
    virtual InternalPluginContainer* getContainer() { return nullptr; }
    virtual IPluginView* createView() { return nullptr; }
    void attachView(IPluginViewContainer* container);
    IPluginView* getView() const { return view; }

    // State.
    using Serializable::setState;
    void getState(picojson::value& object) override;
    bool setState(const picojson::value& value) override;
    virtual bool setProgramStateFromJson(const picojson::value& value, bool fullState);
    virtual bool setProgramState(const std::string& text);
    virtual void getProgramState(picojson::value& object, bool fullState);

    // Span rendering of the block loop: frames start .. start + length - 1.
    virtual void renderSubBlockReplacing(float** inputs, float** outputs, int start, int length) = 0;
    virtual void renderSubBlock(float** inputs, float** outputs, int start, int length) = 0;
    virtual void processControlRate() {}
    // The UI side of a refresh: the parameters set since the previous one.
    virtual void parametersChanged(const std::uint64_t words[kNumMaskWords]) {}
    virtual bool wantsParametersInProgramState() { return true; }
    virtual bool wantsParametersInState() { return false; }
    virtual void setParametersFromJson(const picojson::value& array, const picojson::value& state);

    // Takes the refresh mask and hands it to parametersChanged; runs once per request.
    bool refresh() override;

    // Host accessors (either thread).
    float getSampleRate() const;
    float getSamplePeriod() const;
    float getTempo() const;
    float getInverseTempo() const;
    bool hasTempoChanged() const;
    VstPlugin* getHost() const;
    bool isStarted() const { return controlPeriod != 0; }

    LocalEvents* getOwner() const { return owner; }
    // The uid's identity (RandomStream::identityOf the uid), published whole whenever the uid
    // changes: what the audio thread reads of the name, which the UI thread may rewrite
    // meanwhile. Any thread.
    std::uint64_t getUidIdentity() const { return uidIdentity.load(std::memory_order_relaxed); }
    std::uint64_t getInstanceNumber() const { return instanceNumber; }
    const std::string& getInstanceName() const { return instanceName; }
    std::uint32_t getControlPeriodSamples() const { return controlPeriod; }
    std::size_t getParameterCount() const { return parameters.size(); }
    // Snapshots of the masks (tests and diagnostics).
    std::uint64_t peekDirtyForApply(int word) const { return dirtyForApply[word].load(std::memory_order_relaxed); }
    std::uint64_t peekDirtyForRefresh(int word) const { return dirtyForRefresh[word].load(std::memory_order_relaxed); }

protected:
    // Publishes the new uid's identity.
    void uidChanged() override;

    template <bool Replacing>
    void runBlockLoop(IMidiEventsSource& events, float** inputs, float** outputs, int numSamples);

    std::vector<float> parameters;
    IPluginView* view = nullptr;
    LocalEvents* owner;
    std::uint64_t instanceNumber;
    std::string instanceName;
    std::string programName;
    std::int32_t controlCountdown = kInitialControlCountdown;
    std::uint32_t controlPeriod = 0;
    std::atomic<std::uint64_t> dirtyForApply[kNumMaskWords];
    std::atomic<std::uint64_t> dirtyForRefresh[kNumMaskWords];

private:
    std::atomic<std::uint64_t> uidIdentity { 0 };
};

} // namespace Vudarar
