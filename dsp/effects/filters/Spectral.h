#pragma once
// Spectral gate and filter: each channel runs through its own short-time Fourier processor, which
// keeps a band, a level window, attack and release per bin, random drop-outs (free or once per
// tempo division) and optionally only the harmonics of a MIDI-played fundamental; the two
// channels' phases can be scattered against each other above a start frequency. The dry signal
// is delayed to line up with the processed one. The owner's audio thread; descriptor queries
// from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/filters/SpectralOverlapFFT.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class Spectral : public Z5Effect {
public:
    enum Parameter {
        kMinFreq = 0, kMaxFreq, kMinLev, kMaxLev, kAttack, kRelease, kDissolve, kSync, kRate, kStereo, kStereoLP,
        kMix, kGain, kHarm, kHarmOn
    };
    static constexpr int kNumParameters = 15;
    static constexpr int kFrameSize = SpectralOverlapFFT::kFrameSize;
    static constexpr int kDryDelay = kFrameSize - 1;
    static constexpr std::int32_t kLatency = kFrameSize;
    static constexpr std::uint32_t kLatencyId = fourCharCode("ltcy");
    static constexpr float kFloatIndexScale = 4096.0f;
    static constexpr float kLevelLogSpan = 23.0f;
    static constexpr float kLevelOffBelow = 0.01f;
    static constexpr float kCoefficientLog = 4.6f;
    static constexpr float kDissolveLog = 6.9f;
    static constexpr float kRateLog = 6.76f;
    static constexpr float kFrameHop = 682.0f;
    static constexpr float kWetScale = 0.5f;
    static constexpr float kLowestNoteHz = 27.5f; // MIDI note 9 (A0)
    static constexpr int kLowestNote = 9;

    static const vqParameterTypeExp* typeFrequency();
    static const vqParameterTypeFloat* typeLevel();
    static const vqParameterTypeExp* typeSeconds();
    static const vqParameterTypeString* typeDivisions();
    static const vqParameterTypeFloat* typeGain();

    Spectral(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kRate; }
    void* getData(std::uint32_t id, std::int64_t* size) override;
    // kLatency at any rate and setting: one frame.
    std::int32_t latencyFor(float, const ParameterValues&) const override { return kLatency; }

    const SpectralOverlapFFT& getProcessor(int channel) const { return *processors[static_cast<std::size_t>(channel)]; }
    float getMixTarget() const { return mixTarget; }
    float getGainTarget() const { return gainTarget; }
    float getDivisionBeats() const { return divisionBeats; }
    const float* getPhaseTable(int channel) const { return phaseTables[static_cast<std::size_t>(channel)].data(); }
    const float* getScatterTable(int channel) const { return scatterTables[static_cast<std::size_t>(channel)].data(); }

private:
    // Block-sized pieces for the processors' outputs; a longer call runs in several.
    // The tables the inverse transforms rotate by: each channel's drawn phase for the bins above
    // the start and the opposite phase for their mirror bins (so every partial keeps its
    // magnitude and the output stays real), 0 for the bins below the start and their mirrors.
    void buildScatterTables(std::int32_t startBin);
    void processPiece(const float* inLeft, const float* inRight, float* outLeft, float* outRight, std::int64_t n,
                      float mixStep, float gainStep);

    std::array<std::unique_ptr<SpectralOverlapFFT>, 2> processors;
    std::array<std::array<float, kFrameSize>, 2> phaseTables{};
    std::array<std::array<float, kFrameSize>, 2> scatterTables{};
    DelayBuffer work[2]; // the processors' outputs
    DelayBuffer dry[2];
    std::int32_t dryIndex = 0;
    float mixTarget = 1.0f, mix = 1.0f;
    float gainTarget = 1.0f, gain = 1.0f;
    bool sync = false;
    float divisionBeats = 1.0f;
    std::int32_t latencyAnswer = kLatency;
    InstanceDescriptors descriptors;
};

} // namespace Ysk::Z5M
