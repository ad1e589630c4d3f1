#pragma once
// Modules the patch host's tests register with the shared module factory: a gain effect
// (kind 4), a synth on the voice-user mix-in (kind 2), a MIDI part (kind 1) and a "sample-based"
// part with 101 visible parameters. They count what the patch asks of them without allocating.
// Header-only; link felu_dsp_z5m.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/vqDSP.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Patch.h"
#include "dsp/host/Z5PartSlot.h"
#include "dsp/host/Z5VoiceUser.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Felu::Test {

namespace PatchTestType {
constexpr const char* kGain = "TestPatchGain";
constexpr const char* kSynth = "TestPatchSynth";
constexpr const char* kMidi = "TestPatchMidi";
constexpr const char* kSampled = "TestPatchSampled";
} // namespace PatchTestType

// Modules alive across all patch tests; a concurrency test reads it from several threads.
inline std::atomic<int>& patchTestModulesAlive()
{
    static std::atomic<int> alive{0};
    return alive;
}

namespace PatchTestTypes {
inline const Ysk::Z5M::vqParameterTypeFloat* level()
{
    static const Ysk::Z5M::vqParameterTypeFloat type("%", "%.0f", 0.0f, 100.0f);
    return &type;
}
inline const Ysk::Z5M::vqParameterTypeOnOff* onOff()
{
    static const Ysk::Z5M::vqParameterTypeOnOff type;
    return &type;
}
inline const Ysk::Z5M::vqParameterTypeInt* program()
{
    static const Ysk::Z5M::vqParameterTypeInt type("%d", nullptr, 0, 7, 1);
    return &type;
}
} // namespace PatchTestTypes

// Parameters of the gain effect and the synth: Level, an on/off Bypass, a stepped Program and
// one internal parameter beyond the visible ones.
namespace PatchTestParameter {
constexpr int kLevel = 0;
constexpr int kBypass = 1;
constexpr int kProgram = 2;
constexpr int kInternal = 3;
constexpr int kVisible = 3;
constexpr int kTotal = 4;
} // namespace PatchTestParameter

// Counts calls and keeps the part entry the patch handed over.
class PatchTestModule : public Ysk::Z5M::vqDSP {
public:
    static const Ysk::Z5M::vqParameterInfo* table()
    {
        namespace T = PatchTestTypes;
        static const Ysk::Z5M::vqParameterInfo rows[] = {
            {"Level", "Level", T::level(), nullptr, 0, 0, 1.0f, 0},
            {"Bypass", "Bypass", T::onOff(), nullptr, 1, 0, 0.0f, 0},
            {"Program", "Program", T::program(), nullptr, 2, 0, 0.0f, 0},
            {"Internal", "Internal", T::level(), nullptr, 3, 0, 0.5f, 0},
        };
        return rows;
    }

    PatchTestModule(Ysk::Z5M::vqDSP_Parent* parentModule, Ysk::Z5M::vqStreamInfo* info)
        : vqDSP(parentModule, info)
    {
        declareParameters(table(), PatchTestParameter::kVisible, PatchTestParameter::kTotal);
        patchTestModulesAlive().fetch_add(1);
    }
    ~PatchTestModule() override { patchTestModulesAlive().fetch_sub(1); }

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override
    {
        if (id == Ysk::Z5M::Z5Patch::kControlsDataId && size == sizeof(Ysk::Z5M::Z5PatchControls)) {
            controls = static_cast<const Ysk::Z5M::Z5PatchControls*>(data);
            ++controlsCalls;
            return true;
        }
        if (id == Ysk::Z5M::fourCharCode("Z5zz")) {
            ++midiOffCalls;
            return true;
        }
        if (id != Ysk::Z5M::Z5PartEntry::kDataId || size != Ysk::Z5M::Z5Patch::kPartEntryBytes)
            return false;
        entry = static_cast<const Ysk::Z5M::Z5PartEntry*>(data);
        return true;
    }
    // One list record: the module, then a spare field and the link the patch joins through.
    void* getData(std::uint32_t id, std::int64_t* size) override
    {
        if (id != Ysk::Z5M::fourCharCode("Z5ls"))
            return vqDSP::getData(id, size);
        listRecord[0] = this;
        listRecord[2] = nullptr;
        if (size != nullptr)
            *size = sizeof(void*);
        return listRecord;
    }
    void idle() override { ++idleCalls; }
    bool prepare(Ysk::Z5M::vqStreamInfo* info) override
    {
        ++prepares;
        return vqDSP::prepare(info);
    }
    void process(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override
    {
        ++processCalls;
        if (in == nullptr || out == nullptr)
            return;
        const float gain = getParameter(PatchTestParameter::kLevel);
        for (int channel = 0; channel < channelsWritten; ++channel)
            for (std::int64_t i = 0; i < frames; ++i)
                out[channel][offset + i] = in[channel][offset + i] * gain + produce;
        if (flags != nullptr) {
            *flags &= ~Ysk::Z5M::ProcessFlags::kOutputsInvalid;
            *flags |= setFlags;
            if (produce != 0.0f)
                *flags &= ~Ysk::Z5M::ProcessFlags::kOutputSilent;
        }
    }
    // The patch hands its parts its own event format.
    bool handleMidi(const std::uint8_t* message) override
    {
        ++midiCalls;
        std::memcpy(&lastEvent, message, sizeof(lastEvent));
        return true;
    }
    void tempoChanged(std::uint32_t, double) override { ++tempoCalls; }
    void reset(bool hard) override
    {
        ++resets;
        lastReset = hard;
    }

    vqDSP_Parent* getParentModule() const { return parent; }

    const Ysk::Z5M::Z5PartEntry* entry = nullptr;
    int processCalls = 0;
    int midiCalls = 0;
    int tempoCalls = 0;
    int resets = 0;
    const Ysk::Z5M::Z5PatchControls* controls = nullptr;
    int controlsCalls = 0; // controls records handed over
    int midiOffCalls = 0;
    int idleCalls = 0;
    int prepares = 0;
    // What process adds to every sample, the flags it sets and how many channels it writes.
    float produce = 0.0f;
    std::uint64_t setFlags = 0;
    int channelsWritten = 2;
    void* listRecord[3] = {};
    bool lastReset = false;
    Ysk::Z5M::Z5MidiEvent lastEvent;
};

// A synth that borrows its voices from the patch it finds through its parent.
class PatchTestSynth : public PatchTestModule, public Ysk::Z5M::Z5VoiceUser {
public:
    PatchTestSynth(Ysk::Z5M::vqDSP_Parent* parentModule, Ysk::Z5M::vqStreamInfo* info)
        : PatchTestModule(parentModule, info)
    {
        if (Ysk::Z5M::Z5Patch* patch = Ysk::Z5M::Z5Patch::fromParent(parentModule))
            attach(patch);
    }
};

// The MIDI part: records what it is handed and passes it on to the parts below it.
class PatchTestMidiPart : public PatchTestModule {
public:
    PatchTestMidiPart(Ysk::Z5M::vqDSP_Parent* parentModule, Ysk::Z5M::vqStreamInfo* info)
        : PatchTestModule(parentModule, info), patch(Ysk::Z5M::Z5Patch::fromParent(parentModule))
    {
    }
    bool handleMidi(const std::uint8_t* message) override
    {
        PatchTestModule::handleMidi(message);
        if (patch != nullptr && entry != nullptr)
            patch->forwardMidiToChildren(entry, reinterpret_cast<const Ysk::Z5M::Z5MidiEvent*>(message));
        return true;
    }

    Ysk::Z5M::Z5Patch* patch;
};

// A part with 101 visible parameters, the last with the offset hint.
class PatchTestSampledPart : public Ysk::Z5M::vqDSP {
public:
    static constexpr int kVisible = 101;
    static constexpr int kOffsetParameter = 100;
    // The parameter the patch's cutoff offset moves.
    static constexpr int kCutoffParameter = 47;

    static const Ysk::Z5M::vqParameterInfo* table()
    {
        static const std::vector<Ysk::Z5M::vqParameterInfo> rows = [] {
            static std::vector<std::string> ids;
            ids.reserve(kVisible);
            std::vector<Ysk::Z5M::vqParameterInfo> built;
            for (int i = 0; i < kVisible; ++i) {
                ids.push_back("Sample" + std::to_string(i));
                const std::uint32_t hint = i == kOffsetParameter ? Ysk::Z5M::ParameterHint::kOffset : 0;
                built.push_back({ids.back().c_str(), ids.back().c_str(), PatchTestTypes::level(), nullptr,
                                 static_cast<std::uint32_t>(i), hint, 0.5f, 0});
            }
            return built;
        }();
        return rows.data();
    }

    PatchTestSampledPart(Ysk::Z5M::vqDSP_Parent* parentModule, Ysk::Z5M::vqStreamInfo* info)
        : vqDSP(parentModule, info)
    {
        declareParameters(table(), kVisible, kVisible);
        patchTestModulesAlive().fetch_add(1);
    }
    ~PatchTestSampledPart() override { patchTestModulesAlive().fetch_sub(1); }
};

template <typename Module>
Ysk::Z5M::vqDSP* createPatchTestModule(Ysk::Z5M::vqDSP_Parent* parentModule, Ysk::Z5M::vqStreamInfo* info)
{
    return new Module(parentModule, info);
}

// Registers the test types once with the shared factory.
inline void registerPatchTestModules()
{
    static const bool registered = [] {
        auto& factory = Ysk::Z5M::Z5ModuleFactory::shared();
        namespace K = Ysk::Z5M::ModuleKind;
        factory.registerType(PatchTestType::kGain, createPatchTestModule<PatchTestModule>, K::kEffect);
        factory.registerType(PatchTestType::kSynth, createPatchTestModule<PatchTestSynth>, K::kInstrument);
        factory.registerType(PatchTestType::kMidi, createPatchTestModule<PatchTestMidiPart>, K::kMidiPart);
        factory.registerType(PatchTestType::kSampled, createPatchTestModule<PatchTestSampledPart>, K::kInstrument);
        return true;
    }();
    (void)registered;
}

// The text of a part of the given type, optionally named.
inline std::string partText(const char* type, const char* name = nullptr)
{
    std::string text = std::string("<Z5Part Type=\"") + type + "\"";
    if (name != nullptr)
        text += std::string(" Name=\"") + name + "\"";
    return text + "/>";
}

// Sets the library-wide sample-offset switch for a scope and restores it afterwards.
class ScopedSampleOffsets {
public:
    explicit ScopedSampleOffsets(bool on) : previous(Ysk::Z5M::Z5Patch::areSampleOffsetsEnabled())
    {
        Ysk::Z5M::Z5Patch::setSampleOffsetsEnabled(on);
    }
    ~ScopedSampleOffsets() { Ysk::Z5M::Z5Patch::setSampleOffsetsEnabled(previous); }
    ScopedSampleOffsets(const ScopedSampleOffsets&) = delete;
    ScopedSampleOffsets& operator=(const ScopedSampleOffsets&) = delete;

private:
    bool previous;
};

} // namespace Felu::Test
