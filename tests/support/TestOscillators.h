#pragma once
// A test oscillator kind on the oscillator base and a test layer with the data its
// voices read (portamento settings, held notes, glide offset, bend, layer-voice
// offsets). Header-only; link vor_model.

#include "engine/model/kinds/VorOsc.h"
#include "framework/voices/VoiceManager.h"
#include "tests/support/TestModules.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Felu::Test {

// Level 0 only, like the oscillator kinds.
inline const VorPluginInfo kTestOscillatorKindInfo { "@TestOscKind", "Test Oscillator", "", 0xa, 0, 0.35f };

// An oscillator voice that records the pitch the layer voice hands it.
class TestOscVoice : public VorOsc::OscVoice {
public:
    explicit TestOscVoice(Vudarar::VoiceOwner* owner) : VorOsc::OscVoice(owner) {}

    bool render(float**, float**, int, int) override { return isGateOn(); }
    void setPitch(std::uint8_t note, float keytrackedNote) override
    {
        ++pitchCalls;
        lastPitchNote = note;
        lastKeytrackedNote = keytrackedNote;
    }

    int pitchCalls = 0;
    std::uint8_t lastPitchNote = 0;
    float lastKeytrackedNote = 0.0f;
};

class TestOsc : public VorOsc {
public:
    TestOsc(IVorInstrument* instrument, const std::string& uid) : VorOsc(instrument, uid) {}

    const VorPluginInfo* getPluginInfo() override { return &kTestOscillatorKindInfo; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<TestOscVoice>>(this, getNumOutputs(), getVoicePoolSize());
    }
    TestOscVoice* activeVoice(std::uint32_t index = 0)
    {
        Vudarar::VoiceManagerLease lease(this);
        return lease ? static_cast<TestOscVoice*>(lease->getActiveVoice(index)) : nullptr;
    }
};

// A test layer whose oscillator-facing data the test sets directly.
class TestOscLayer : public TestLayer {
public:
    static constexpr int kChannels = 16;

    TestOscLayer(IVorInstrument* instrument, const std::string& uid) : TestLayer(instrument, uid) {}

    bool isPortamentoLegato() override { return portamentoIsLegato; }
    bool isPortamentoRestoredVoices() override { return portamentoRestoredVoices; }
    std::int32_t getHeldNoteCount() override { return heldNotes; }
    float getGlideOffset() override { return glideOffset; }
    void setGlideOffset(float semitones) override
    {
        glideOffset = semitones;
        ++glideOffsetWrites;
    }
    float getPitchBend(int channel) override
    {
        return channel >= 0 && channel < kChannels ? bends[static_cast<std::size_t>(channel)] : 0.0f;
    }
    OscillatorOffsets getOscillatorOffsets(const Vudarar::IVoice* layerVoice) override
    {
        lastOffsetVoice = layerVoice;
        return offsets;
    }

    bool portamentoIsLegato = false;
    bool portamentoRestoredVoices = false;
    std::int32_t heldNotes = 0;
    float glideOffset = 0.0f;
    int glideOffsetWrites = 0;
    std::array<float, kChannels> bends {};
    OscillatorOffsets offsets;
    const Vudarar::IVoice* lastOffsetVoice = nullptr;
};

} // namespace Felu::Test
