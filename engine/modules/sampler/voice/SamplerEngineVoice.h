#pragma once
// One note of the sampler module: selects the regions for the note, starts a sampler
// voice of the module's pool for each, renders them into the module's scratch pair and
// mixes that pair with smoothed level and pan. Built with the module's voice manager on
// the UI thread; everything else runs on the audio thread without allocating.

#include "dsp/base/math/DspMath.h"
#include "engine/model/kinds/VorOsc.h"
#include "engine/modules/sampler/voice/SamplerVoiceHost.h"

#include <cstdint>
#include <vector>

namespace Vor {
class Region;
class SamplerVoice;
} // namespace Vor

namespace Sampler {

class Engine;

class Voice : public VorOsc::OscVoice, public Vor::SamplerVoiceOwner {
public:
    static constexpr std::int32_t kSemitonesPerOctave = 12;
    static constexpr std::int32_t kCentsPerSemitone = 100;
    static constexpr std::int32_t kNoteCount = 128;

    explicit Voice(Vudarar::VoiceOwner* owner);

    bool render(float** inputs, float** outputs, int start, int length) override;
    void setParameter(int index, float value) override;
    void noteOff(int channel, int note, int velocity) override;
    void noteOffWhileSustained(std::uint8_t releaseVelocity) override;
    void settingsChanged() override;
    // A voice without a layer (the module's global voice): its modulation, then the note start.
    void applyGlobalModulations() override;
    // The note start of a layer's voice, once the layer has applied its modulations.
    void trigger() override;
    void clear() override;
    void setPitch(std::uint8_t note, float keytrackedNote) override;
    // The voice goes back to its manager: every sampler voice stops and goes back to the pool.
    void detachListener() override;

    // Stops every sampler voice of this voice at once (they go back to the pool).
    void stopSamplerVoices();
    // Chokes this voice's sampler voices of `group`.
    void chokeGroup(std::int32_t group);
    const std::vector<Vor::SamplerVoice*>& getSamplerVoices() const { return samplerVoices; }
    std::int32_t getOctaveShift() const { return octaveShift; }
    float getLevelCoefficient() const { return levelCoefficient; }
    // exp(−2π / (T × 0.001 × rate)), 0 for T = 0.
    static float levelCoefficientFor(float dezipperMs, float sampleRate);

    // ---- Owner seam of the sampler voices.
    float getNoteOffset() const override { return glideOffset; }
    float getPitchBend() const override;
    float getPitchRatio() const override { return frequencyRatio; }
    const Vudarar::TuningScale& getTuningScale() const override { return VorPlugin::VorVoice::getTuningScale(); }
    float getSampleStart() const override;

private:
    Engine& engine() const;
    // Octave shift, trigger kind, the regions, gains without smoothing.
    void startNote();
    void triggerRegions(std::uint32_t kind);
    void startRegion(Vor::Region& region, float gain);
    void triggerRelease();

    std::vector<Vor::SamplerVoice*> samplerVoices;
    std::int32_t octaveShift = 0;
    float levelCoefficient = 0.0f;
    float currentGainLeft = 0.0f;
    float currentGainRight = 0.0f;
};

} // namespace Sampler
