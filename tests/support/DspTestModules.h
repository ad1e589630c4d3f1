#pragma once
// Library modules for tests of the DSP base and of what builds on it: a plain module with
// 12 parameters of which 9 are visible, an effect that follows the silence tail, and an
// observer that records what it is told. Header-only; link felu_dsp_z5m.

#include "dsp/base/Z5Effect.h"
#include "dsp/base/vqDSP.h"

#include <cstdint>
#include <vector>

namespace Felu::Test {

// One notification as the observer received it.
struct DspObserverEvent {
    const Ysk::Z5M::vqDSP* source;
    int event;
    std::int64_t index;
    float value;
    std::int64_t sourceParameters; // read from the source while it notifies, so it must be alive
};

// Records into a list the test owns, so that the record outlives the module that deletes it.
class RecordingDspObserver : public Ysk::Z5M::vqObserver {
public:
    RecordingDspObserver(std::vector<DspObserverEvent>& events, int& idleCalls, bool& destroyed)
        : events(events), idleCalls(idleCalls), destroyed(destroyed)
    {
    }
    ~RecordingDspObserver() override { destroyed = true; }
    void notify(Ysk::Z5M::vqDSP* source, int event, std::int64_t index, const void*, int, float value) override
    {
        events.push_back({ source, event, index, value, source->getNumParameters(1) });
    }
    void idle() override { ++idleCalls; }

private:
    std::vector<DspObserverEvent>& events;
    int& idleCalls;
    bool& destroyed;
};

namespace DspTestTypes {
inline const Ysk::Z5M::vqParameterTypeFloat* percent()
{
    static const Ysk::Z5M::vqParameterTypeFloat type("%", "%.0f", 0.0f, 100.0f);
    return &type;
}
inline const Ysk::Z5M::vqParameterTypeOnOff* onOff()
{
    static const Ysk::Z5M::vqParameterTypeOnOff type;
    return &type;
}
} // namespace DspTestTypes

// Parameters: 0 "Gain", 1 "Drive", 2 "Mix", 3 "Tone", 4 "Width", 5 "Depth", 6 "Rate",
// 7 (no id), 8 "Bypass" visible; 9 "State", 10 "Level" and 11 "Trigger" (a button) internal.
inline const Ysk::Z5M::vqParameterInfo* dspTestModuleTable()
{
    using Ysk::Z5M::ParameterHint::kButton;
    static const Ysk::Z5M::vqParameterInfo table[] = {
        { "Gain", "Gain", DspTestTypes::percent(), nullptr, 0, 0, 0.5f, 0 },
        { "Drive", "Drive", DspTestTypes::percent(), nullptr, 1, 0, 0.25f, 0 },
        { "Mix", "Mix", DspTestTypes::percent(), nullptr, 2, 0, 1.0f, 0 },
        { "Tone", "Tone", DspTestTypes::percent(), nullptr, 3, 0, 0.75f, 0 },
        { "Width", "Width", DspTestTypes::percent(), nullptr, 4, 0, 0.1f, 0 },
        { "Depth", "Depth", DspTestTypes::percent(), nullptr, 5, 0, 0.2f, 0 },
        { "Rate", "Rate", DspTestTypes::percent(), nullptr, 6, 0, 0.3f, 0 },
        { nullptr, "Unnamed", DspTestTypes::percent(), nullptr, 7, 0, 0.4f, 0 },
        { "Bypass", "Bypass", DspTestTypes::onOff(), nullptr, 8, 0, 0.0f, 2 },
        { "State", "State", DspTestTypes::percent(), nullptr, 9, 0, 0.6f, 3 },
        { "Level", "Level", DspTestTypes::percent(), nullptr, 10, 0, 0.7f, 3 },
        { "Trigger", "Trigger", DspTestTypes::onOff(), nullptr, 11, kButton, 0.0f, 3 },
    };
    return table;
}

constexpr int kDspTestVisible = 9;
constexpr int kDspTestTotal = 12;

// A module with the table above that keeps the base's processing; counts MIDI it gets.
class DspTestModule : public Ysk::Z5M::vqDSP {
public:
    DspTestModule(Ysk::Z5M::vqDSP_Parent* parent = nullptr, Ysk::Z5M::vqStreamInfo* info = nullptr)
        : vqDSP(parent, info)
    {
        declareParameters(dspTestModuleTable(), kDspTestVisible, kDspTestTotal);
    }
    bool handleMidi(const std::uint8_t* message) override
    {
        ++midiMessages;
        return (message[0] & 0xF0) == 0x90;
    }
    // Lets a test grow the module's parameters as a derived module would.
    void redeclare(const Ysk::Z5M::vqParameterInfo* table, std::int64_t visible, std::int64_t total)
    {
        declareParameters(table, visible, total);
    }

    int midiMessages = 0;
};

// A stereo gain effect on the effect base: parameter 0 is the gain (shared level type),
// 1 switches it in; it follows the silence protocol and counts the blocks it processed.
class DspTestEffect : public Ysk::Z5M::Z5Effect {
public:
    static const Ysk::Z5M::vqParameterInfo* table()
    {
        static const Ysk::Z5M::vqParameterInfo rows[] = {
            { "Level", "Level", Ysk::Z5M::Z5Effect::typeLevel(), nullptr, 0, 0, 1.0f, 0 },
            { "Active", "Active", Ysk::Z5M::Z5Effect::typeOutIn(), nullptr, 1, 0, 1.0f, 2 },
        };
        return rows;
    }

    explicit DspTestEffect(Ysk::Z5M::vqStreamInfo* info, Ysk::Z5M::vqDSP_Parent* parent = nullptr)
        : Z5Effect(parent, info)
    {
        declareParameters(table(), 2, 2);
    }
    void setParameter(int index, float value) override
    {
        Z5Effect::setParameter(index, value);
        if (index == 0)
            gain = values[0] * values[0];
    }
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override
    {
        if (silenceTailSkips(flags, numFrames))
            return;
        ++processedBlocks;
        const float applied = values[1] > 0.5f ? gain : 1.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (std::int64_t i = offset; i < offset + numFrames; ++i)
                out[channel][i] = in[channel][i] * applied;
        *flags &= ~Ysk::Z5M::ProcessFlags::kOutputsInvalid;
    }
    bool handleMidi(const std::uint8_t* message) override { return (message[0] & 0xF0) == 0x90; }

    std::int64_t tail() const { return tailCounter; }
    int processedBlocks = 0;

private:
    float gain = 1.0f;
};

} // namespace Felu::Test
