#pragma once
// The instrument rig of the DSP library's synths, beside the effect conformance rig: an observer
// that grants or refuses voice requests and logs what an instrument reports, stream records at
// the usual rates, MIDI events as the patch makes them (and the raw status forms), a real patch
// holding instruments by type name that does the owner's duties (the observer on each instrument,
// serviceVoices on template parts once per block before the patch's process), and pitch, level,
// envelope and voice-count checks. Test threads; the log may be written from two threads.
// Link felu_dsp_z5m and, for the patch driver, felu_dsp_z5m_part_creators whole.

#include "dsp/base/vqDSP.h"
#include "dsp/content/Content.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/Z5ContentFixtures.h"
#include "tests/support/Z5EffectConformance.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Ysk::Z5M {
class Z5DaxSynthBase;
namespace Midi {
class MidiProcessorHandler;
}
} // namespace Ysk::Z5M

namespace Felu::Test {

// One report of an instrument to its observer.
struct SynthEvent {
    int event = 0;
    std::int64_t index = 0;
    std::int32_t data = 0; // the 32-bit integer of events 4 to 6, else 0
    float value = 0.0f;
    bool granted = false;  // event 4: what the log answered
};

// What every observer of a rig reports into. Storage is reserved up front so that logging on
// the audio thread does not allocate (until the reserve is used up).
class SynthEventLog {
public:
    static constexpr std::size_t kReserved = 1 << 16;
    static constexpr int kEventSlots = 9;

    SynthEventLog() { records.reserve(kReserved); }

    // Event 4 is answered with 1 while granting is on (the default), else left at 0.
    void setGranting(bool on) { granting.store(on); }
    bool isGranting() const { return granting.load(); }
    void add(const SynthEvent& e);
    // Called with each event once it is logged, on the reporting thread and inside the call that
    // reported it (a voice's end, say, from within a render): a test's moment in the middle of
    // that call. Set or cleared only while no instrument reports; none by default.
    void setListener(std::function<void(const SynthEvent&)> heard) { listener = std::move(heard); }
    // Events of one kind since the log was made or cleared.
    int count(int event) const;
    int started() const { return count(Ysk::Z5M::ObserverEvent::kVoiceAllocated); }
    int ended() const { return count(Ysk::Z5M::ObserverEvent::kSynthEvent); }
    std::vector<SynthEvent> events() const;
    void clear();

private:
    mutable std::mutex lock;
    std::vector<SynthEvent> records;
    std::atomic<bool> granting{true};
    std::atomic<int> counts[kEventSlots] = {};
    std::function<void(const SynthEvent&)> listener;
};

// Logs events 1 and 3 to 8 of the module it is given to (the module owns and deletes it).
class RecordingSynthObserver : public Ysk::Z5M::vqObserver {
public:
    explicit RecordingSynthObserver(SynthEventLog& log) : log(log) {}
    void notify(Ysk::Z5M::vqDSP* source, int event, std::int64_t index, const void* data, int dataSize,
                float value) override;

private:
    SynthEventLog& log;
};

// Stream records as owners fill them.
namespace SynthStream {
constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f};
struct Settings {
    float rate = 48000.0f;
    int block = 512;
    double tempo = 120.0;
    bool tempoDirect = false; // write the tempo field alone, as a careless owner would
    double songPosition = 0.0;
    bool playing = false;
};
void fill(Ysk::Z5M::vqStreamInfo& info, const Settings& settings);
} // namespace SynthStream

// Events as the patch hands them to its parts, and raw status messages.
namespace SynthMidi {
using Ysk::Z5M::Z5MidiEvent;
Z5MidiEvent noteOn(int key, int velocity = 100, int frame = 0, int transpose = 0, float gain = 1.0f);
Z5MidiEvent noteOff(int key, int frame = 0);
Z5MidiEvent controller(int number, int value, int frame = 0);
// The patch's bend: its value and both ranges.
Z5MidiEvent pitchBend(float value, int rangeUp = 2, int rangeDown = 2, int frame = 0);
Z5MidiEvent channelPressure(int pressure, int frame = 0);
Z5MidiEvent keyPressure(int key, int pressure, int frame = 0);
std::array<std::uint8_t, 3> raw(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
inline bool send(Ysk::Z5M::vqDSP& module, const Z5MidiEvent& e)
{
    return module.handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
}
inline bool sendRaw(Ysk::Z5M::vqDSP& module, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    const std::array<std::uint8_t, 3> m = raw(status, data1, data2);
    return module.handleMidi(m.data());
}
} // namespace SynthMidi

// Stereo output recorded block after block.
using SynthRecording = StereoSignal;

// One instrument on its own, as its owner drives it: observer attached, prepared, serviceVoices
// (for template instruments) before each block, cleared buffers handed to process.
class SynthUnit {
public:
    SynthUnit(Ysk::Z5M::vqDSP* module, const SynthStream::Settings& settings = {});
    ~SynthUnit();
    SynthUnit(const SynthUnit&) = delete;
    SynthUnit& operator=(const SynthUnit&) = delete;

    Ysk::Z5M::vqDSP& module() { return *owned; }
    Ysk::Z5M::Z5DaxSynthBase* templateSynth() const { return asTemplate; }
    // One block of n frames (at most the prepared block); appends to the recording.
    std::uint64_t block(int n);
    // Blocks of the prepared size until at least frames are recorded.
    void render(std::size_t frames);
    bool send(const Ysk::Z5M::Z5MidiEvent& e) { return SynthMidi::send(*owned, e); }

    Ysk::Z5M::vqStreamInfo info;
    SynthEventLog log;
    SynthRecording out;
    int blockSize;
    bool serviceBeforeBlocks = true;

private:
    Ysk::Z5M::vqDSP* owned;
    Ysk::Z5M::Z5DaxSynthBase* asTemplate;
    Conformance::Buffers buffers;
};

// A unit's audio thread for concurrency tests: block after block of `blockSize` frames, each
// after `beforeBlock(unit, k)` (k counts the blocks; it sends the notes or parameter changes
// of that block), until stopped. The recording is emptied as it grows, so a long run stays small.
class SynthAudioThread {
public:
    SynthAudioThread(SynthUnit& unit, int blockSize, std::function<void(SynthUnit&, int)> beforeBlock)
        : unit(unit), blockSize(blockSize), beforeBlock(std::move(beforeBlock)), worker([this] { run(); })
    {
    }
    ~SynthAudioThread() { stop(); }
    SynthAudioThread(const SynthAudioThread&) = delete;
    SynthAudioThread& operator=(const SynthAudioThread&) = delete;
    void stop()
    {
        done.store(true);
        if (worker.joinable())
            worker.join();
    }
    int blocks() const { return rendered.load(); }

private:
    static constexpr std::size_t kKeptFrames = 1u << 18;
    void run()
    {
        for (int k = 0; !done.load(); ++k) {
            beforeBlock(unit, k);
            unit.block(blockSize);
            if (unit.out.left.size() > kKeptFrames)
                unit.out.clear();
            rendered.fetch_add(1);
        }
    }

    SynthUnit& unit;
    int blockSize;
    std::function<void(SynthUnit&, int)> beforeBlock;
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::thread worker;
};

// An editor's idle thread for concurrency tests: the module's idle() over and over, yielding
// between calls, until stopped.
class SynthIdleThread {
public:
    explicit SynthIdleThread(Ysk::Z5M::vqDSP& module) : module(module), worker([this] { run(); }) {}
    ~SynthIdleThread() { stop(); }
    SynthIdleThread(const SynthIdleThread&) = delete;
    SynthIdleThread& operator=(const SynthIdleThread&) = delete;
    void stop()
    {
        done.store(true);
        if (worker.joinable())
            worker.join();
    }

private:
    void run()
    {
        while (!done.load()) {
            module.idle();
            std::this_thread::yield();
        }
    }

    Ysk::Z5M::vqDSP& module;
    std::atomic<bool> done{false};
    std::thread worker;
};

// A real patch holding instruments by type name.
class SynthPatchDriver {
public:
    static constexpr int kChannels = 8;
    // Pool blocks large enough for the library's largest voice class.
    static constexpr std::uint64_t kVoiceBlockBytes = 4096;
    static constexpr std::uint64_t kPoolVoices = 64;

    explicit SynthPatchDriver(const SynthStream::Settings& settings = {}, std::string fixtureFolder = {},
                              std::uint64_t voiceBlockBytes = kVoiceBlockBytes);
    ~SynthPatchDriver();
    SynthPatchDriver(const SynthPatchDriver&) = delete;
    SynthPatchDriver& operator=(const SynthPatchDriver&) = delete;

    // Inserts the part at the end and attaches an observer; null when the patch refused it.
    Ysk::Z5M::vqDSP* insert(const char* typeName);
    Ysk::Z5M::vqDSP* part(int i) { return patch.getPartModule(i); }
    Ysk::Z5M::Z5DaxSynthBase* templatePart(int i);
    // Through the patch's parameter entry (which holds values to 0..1).
    void setParameter(int partIndex, int index, float value) { patch.setPartParameter(partIndex, index, value); }
    // Raw MIDI into the patch, framed at frame when it is not 0.
    bool midi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int frame = 0);
    void prepare() { patch.prepare(&info); }
    // One block: serviceVoices on every template part, then the patch's process.
    void block(int n);
    void render(std::size_t frames);
    // Fills every pool block from `offset` on with NaN floats, as another instrument's voices
    // may leave them, so that a test sees whether a new voice sets every field it reads.
    void poisonVoiceBlocks(std::size_t offset);

    // Whole signals the host's audio inputs play, one per channel, block after block from the
    // first recorded frame on (past their end, silence); none when empty.
    std::vector<std::vector<float>> hostInput;
    SynthEventLog log;
    SynthRecording out;
    Ysk::Z5M::vqStreamInfo info;
    int blockSize;

private:
    std::unique_ptr<ScopedZ5PathHandler> paths;
    std::unique_ptr<Ysk::Z5M::content> cache;

public:
    Ysk::Z5M::Z5VoiceManager voices;
    Ysk::Z5M::Z5StreamManager streams;
    Ysk::Z5M::Z5Patch patch;

private:
    std::vector<std::vector<float>> work;
    std::vector<std::vector<float>> hostOut;
    std::vector<float*> workPointers;
    std::vector<float*> hostPointers;
    std::vector<std::vector<float>> inputBlocks;
    std::vector<float*> inputPointers;
};

// ---- Checks ----

// A template instrument's handed-note queue flooded, as its arpeggiator or sequencer could: 300
// note-ons over keys 20..99 handed to `handler` (the unit's instrument) within one block; then
// a block, every key ended and 2 s of release rendered. Returns the starts the log held right
// after the flood (the queue keeps its size less one).
int floodHandedNotes(SynthUnit& unit, Ysk::Z5M::Midi::MidiProcessorHandler& handler);

// Frequency of the strongest partial of samples[from, from + size) (size a power of two).
double synthPitch(const std::vector<float>& samples, double rate, std::size_t from, std::size_t size);
float synthPeak(const std::vector<float>& samples, std::size_t from, std::size_t to);
// RMS in dBFS of samples[from, to); −400 for silence.
double synthRmsDb(const std::vector<float>& samples, std::size_t from, std::size_t to);
// The first index from `from` after which every |sample| stays at or below level; size when none.
std::size_t synthSilentFrom(const std::vector<float>& samples, std::size_t from, float level);

} // namespace Felu::Test
