#pragma once
// Library effects on the real effect base that record what their wrapping adapter does to
// them (construction, prepare, tempo changes, parameters, idle and each process call with the
// stream record's transport fields), in variants: plain, 32-byte aligned, throwing prepare,
// with idle work, and with a further constructor flag. The log has fixed room so that recording
// never allocates. Header-only; link vor_effects.

#include "dsp/base/Z5Effect.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "engine/modules/effects/library/VorZ5Effect.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>

namespace Felu::Test {

struct Z5ProcessCall {
    std::int64_t frames;
    std::uint64_t flags;
    std::int64_t offset;
    float** inputs;
    float** outputs;
    double songPosition;
    double barStart;
    double beatsPerBar;
    int playing;
};

struct Z5TempoCall {
    std::uint32_t mask;
    double jump;
};

struct Z5ParameterCall {
    int index;
    float value;
};

// What the recording modules saw. One log for all of them; tests reset it first.
struct Z5ModuleLog {
    static constexpr std::size_t kCapacity = 4096;

    void reset() { *this = Z5ModuleLog(); }
    Z5ModuleLog() = default;
    Z5ModuleLog& operator=(const Z5ModuleLog& other)
    {
        constructed = other.constructed;
        destroyed = other.destroyed;
        prepares.store(other.prepares.load());
        idles.store(other.idles.load());
        processCount = other.processCount;
        tempoCount = other.tempoCount;
        parameterCount = other.parameterCount;
        infoAtConstruction = other.infoAtConstruction;
        lastPrepared = other.lastPrepared;
        extraFlag = other.extraFlag;
        throwOnPrepare = other.throwOnPrepare;
        diverges = other.diverges;
        watched = other.watched;
        settingsAtDestruction = other.settingsAtDestruction;
        rateAtDestruction = other.rateAtDestruction;
        onIdle = other.onIdle;
        return *this;
    }

    const Z5ProcessCall& process(std::size_t i) const { return processes[i]; }
    const Z5TempoCall& tempo(std::size_t i) const { return tempoCalls[i]; }
    const Z5ParameterCall& parameter(std::size_t i) const { return parameters[i]; }

    int constructed = 0;
    int destroyed = 0;
    std::atomic<int> prepares { 0 };
    std::atomic<int> idles { 0 };
    std::size_t processCount = 0;
    std::size_t tempoCount = 0;
    std::size_t parameterCount = 0;
    const Ysk::Z5M::vqStreamInfo* infoAtConstruction = reinterpret_cast<const Ysk::Z5M::vqStreamInfo*>(1);
    const Ysk::Z5M::vqStreamInfo* lastPrepared = nullptr;
    bool extraFlag = false;
    bool throwOnPrepare = false;
    bool diverges = false; // process writes NaN, as a state that diverged would
    // The adapter whose settings the module's destructor looks at, and what it found.
    VorPlugin* watched = nullptr;
    const VorPlugin::Settings* settingsAtDestruction = reinterpret_cast<const VorPlugin::Settings*>(1);
    float rateAtDestruction = 0.0f;
    // Runs inside each idle call after it is counted (set and cleared by the test's thread).
    std::function<void()> onIdle;

    std::array<Z5ProcessCall, kCapacity> processes {};
    std::array<Z5TempoCall, kCapacity> tempoCalls {};
    std::array<Z5ParameterCall, kCapacity> parameters {};
};

inline Z5ModuleLog& z5ModuleLog()
{
    static Z5ModuleLog log;
    return log;
}

namespace Z5TestTypes {
inline const Ysk::Z5M::vqParameterTypeSquared* milliseconds()
{
    static const Ysk::Z5M::vqParameterTypeSquared type("ms", "%.2f", 0.0f, 24.0f);
    return &type;
}
inline const Ysk::Z5M::vqParameterTypeFloat* percent()
{
    static const Ysk::Z5M::vqParameterTypeFloat type("%", "%.0f", 0.0f, 100.0f);
    return &type;
}
inline const Ysk::Z5M::vqParameterTypeFloat* degrees()
{
    static const Ysk::Z5M::vqParameterTypeFloat type("deg", "%+.0f", -180.0f, 180.0f);
    return &type;
}
inline const Ysk::Z5M::vqParameterTypeOnOff* onOff()
{
    static const Ysk::Z5M::vqParameterTypeOnOff type;
    return &type;
}
inline const Ysk::Z5M::vqParameterTypeInt* semitoneSteps()
{
    static const Ysk::Z5M::vqParameterTypeInt type("%d", "st", -24, 48, 1);
    return &type;
}
inline const Ysk::Z5M::vqParameterTypeInt* divisions()
{
    static const Ysk::Z5M::vqParameterTypeInt type("%d", "div", 1, 15, 1);
    return &type;
}
inline const Ysk::Z5M::vqParameterTypeFloat* shift()
{
    static const Ysk::Z5M::vqParameterTypeFloat type("st", "%.1f", -24.0f, 24.0f);
    return &type;
}
} // namespace Z5TestTypes

// Module parameters (engine index = module index + 5).
namespace Z5TestParameter {
constexpr int kTime = 0;    // squared "ms" 0..24, default 0.5
constexpr int kAmount = 1;  // percent, default 0.5
constexpr int kOffset = 2;  // linear "deg" -180..180, default 0.5
constexpr int kSync = 3;    // on/off, default 0
constexpr int kSteps = 4;   // integer -24..24 in 48 steps, default 0.5
constexpr int kDelay = 5;   // squared "ms", or 15 divisions while Sync is on
constexpr int kStereo = 6;  // identifier "Stereo", display name "Mode", default 1
constexpr int kMissing = 7; // no descriptor
constexpr int kShift = 8;   // linear -24..24, default 0.5
constexpr int kHidden = 9;  // beyond the first count
constexpr int kVisible = 9;
constexpr int kTotal = 10;
} // namespace Z5TestParameter

// The recording module: a pass-through on the effect base with the table above.
class RecordingZ5Module : public Ysk::Z5M::Z5Effect {
public:
    static const Ysk::Z5M::vqParameterInfo* table()
    {
        namespace T = Z5TestTypes;
        static const Ysk::Z5M::vqParameterInfo rows[] = {
            { "Time", "Time", T::milliseconds(), nullptr, 0, 0, 0.5f, 0 },
            { "Amount", "Amount", T::percent(), nullptr, 1, 0, 0.5f, 0 },
            { "Offset", "Offset", T::degrees(), nullptr, 2, 0, 0.5f, 0 },
            { "Sync", "Sync", T::onOff(), nullptr, 3, 0, 0.0f, 0 },
            { "Steps", "Steps", T::semitoneSteps(), nullptr, 4, 0, 0.5f, 0 },
            { "Delay", "Delay", T::milliseconds(), nullptr, 5, 0, 0.25f, 0 },
            { "Stereo", "Mode", T::percent(), nullptr, 6, 0, 1.0f, 0 },
            { "Missing", "Missing", T::percent(), nullptr, 7, 0, 0.3f, 0 },
            { "Shift", "Shift", T::shift(), nullptr, 8, 0, 0.5f, 0 },
            { "Hidden", "Hidden", T::percent(), nullptr, 9, 0, 0.75f, 0 },
        };
        return rows;
    }

    RecordingZ5Module(Ysk::Z5M::vqDSP_Parent* parent, Ysk::Z5M::vqStreamInfo* info) : Z5Effect(parent, info)
    {
        declareParameters(table(), Z5TestParameter::kVisible, Z5TestParameter::kTotal);
        Z5ModuleLog& log = z5ModuleLog();
        ++log.constructed;
        log.infoAtConstruction = info;
    }
    ~RecordingZ5Module() override
    {
        Z5ModuleLog& log = z5ModuleLog();
        ++log.destroyed;
        if (log.watched != nullptr)
            log.settingsAtDestruction = log.watched->getSettings();
        if (streamInfo != nullptr)
            log.rateAtDestruction = streamInfo->sampleRate;
    }

    bool prepare(Ysk::Z5M::vqStreamInfo* info) override
    {
        Z5ModuleLog& log = z5ModuleLog();
        log.prepares.fetch_add(1, std::memory_order_relaxed);
        log.lastPrepared = info;
        return Z5Effect::prepare(info);
    }
    void tempoChanged(std::uint32_t changes, double positionJump) override
    {
        Z5ModuleLog& log = z5ModuleLog();
        if (log.tempoCount < Z5ModuleLog::kCapacity)
            log.tempoCalls[log.tempoCount] = { changes, positionJump };
        ++log.tempoCount;
    }
    void setParameter(int index, float value) override
    {
        Z5Effect::setParameter(index, value);
        Z5ModuleLog& log = z5ModuleLog();
        if (log.parameterCount < Z5ModuleLog::kCapacity)
            log.parameters[log.parameterCount] = { index, value };
        ++log.parameterCount;
    }
    void idle() override
    {
        Z5ModuleLog& log = z5ModuleLog();
        log.idles.fetch_add(1, std::memory_order_relaxed);
        if (log.onIdle)
            log.onIdle();
    }
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override
    {
        Z5ModuleLog& log = z5ModuleLog();
        if (log.processCount < Z5ModuleLog::kCapacity)
            log.processes[log.processCount] = { numFrames,
                                                *flags,
                                                offset,
                                                in,
                                                out,
                                                streamInfo->songPosition,
                                                streamInfo->barStart,
                                                streamInfo->beatsPerBar,
                                                streamInfo->playing };
        ++log.processCount;
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = offset; i < offset + numFrames; ++i)
                out[c][i] = log.diverges ? std::numeric_limits<float>::quiet_NaN() : in[c][i];
    }
    // "Delay" follows "Sync" through a per-instance copy; "Missing" has no descriptor.
    const Ysk::Z5M::vqParameterInfo* getParameterInfo(int index) override
    {
        if (index == Z5TestParameter::kMissing)
            return nullptr;
        if (index == Z5TestParameter::kDelay) {
            delayInfo = table()[Z5TestParameter::kDelay];
            if (values[Z5TestParameter::kSync] > 0.5f)
                delayInfo.type = Z5TestTypes::divisions();
            return &delayInfo;
        }
        return Z5Effect::getParameterInfo(index);
    }

private:
    Ysk::Z5M::vqParameterInfo delayInfo {};
};

// Over-aligned, like a module with vector state.
class alignas(32) AlignedZ5Module : public RecordingZ5Module {
public:
    using RecordingZ5Module::RecordingZ5Module;
    alignas(32) float lanes[8] = {};
};

// Its prepare throws while the log asks for it.
class ThrowingZ5Module : public RecordingZ5Module {
public:
    using RecordingZ5Module::RecordingZ5Module;
    bool prepare(Ysk::Z5M::vqStreamInfo* info) override
    {
        RecordingZ5Module::prepare(info);
        if (z5ModuleLog().throwOnPrepare)
            throw std::runtime_error("prepare failed");
        return true;
    }
};

// Idle work that hands its process a request, as the library's modules with idle work do: the
// timer's idle call runs beside the blocks, so what both touch is atomic.
class IdleZ5Module : public RecordingZ5Module {
public:
    using RecordingZ5Module::RecordingZ5Module;
    void idle() override
    {
        RecordingZ5Module::idle();
        requests.fetch_add(1, std::memory_order_release);
    }
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override
    {
        RecordingZ5Module::process(in, out, numFrames, flags, offset);
        taken = requests.load(std::memory_order_acquire);
    }

    std::atomic<int> requests { 0 };
    int taken = 0; // the audio thread's
};

// Takes the further constructor flag.
class FlaggedZ5Module : public RecordingZ5Module {
public:
    FlaggedZ5Module(Ysk::Z5M::vqDSP_Parent* parent, Ysk::Z5M::vqStreamInfo* info, bool flag)
        : RecordingZ5Module(parent, info)
    {
        z5ModuleLog().extraFlag = flag;
    }
};

} // namespace Felu::Test

// The test modules borrow the records of real kinds: flags 0x1016, or 0x1816 for idle work.
template <>
struct VorZ5ModuleTraits<Felu::Test::RecordingZ5Module> {
    static constexpr const char* kTag = "@Z5Delay";
    static constexpr bool kTakesExtraFlag = false;
};
template <>
struct VorZ5ModuleTraits<Felu::Test::AlignedZ5Module> {
    static constexpr const char* kTag = "@Z5AmpSimulator";
    static constexpr bool kTakesExtraFlag = false;
};
template <>
struct VorZ5ModuleTraits<Felu::Test::ThrowingZ5Module> {
    static constexpr const char* kTag = "@Z5Chorus";
    static constexpr bool kTakesExtraFlag = false;
};
template <>
struct VorZ5ModuleTraits<Felu::Test::IdleZ5Module> {
    static constexpr const char* kTag = "@Z5PitchShifter";
    static constexpr bool kTakesExtraFlag = false;
};
template <>
struct VorZ5ModuleTraits<Felu::Test::FlaggedZ5Module> {
    static constexpr const char* kTag = "@Z5TapeDelay";
    static constexpr bool kTakesExtraFlag = true;
};

namespace Felu::Test {
using RecordingZ5Effect = VorZ5Effect<RecordingZ5Module>;
using AlignedZ5Effect = VorZ5Effect<AlignedZ5Module>;
using ThrowingZ5Effect = VorZ5Effect<ThrowingZ5Module>;
using IdleZ5Effect = VorZ5Effect<IdleZ5Module>;
using FlaggedZ5Effect = VorZ5Effect<FlaggedZ5Module>;
} // namespace Felu::Test
