#pragma once
// One stream of the multimode filter: the ladder kernel of one variant, gliding cutoff,
// resonance, morph and dry/wet, and the block routine chosen once per span by which of them
// move. Built with the pool on the UI thread; everything else on the audio thread, except
// settingsChanged, which runs under the instrument's processing suspension.

#include "engine/model/voices/DryWetDezipper.h"
#include "engine/modules/filters/XPanderFilterEffect.h"

#include <algorithm>
#include <cmath>

namespace Vor {

template <typename K>
class alignas(32) XPanderFilterEffect::Voice : public VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice>,
                                               public XPanderFilterEffect::VoiceInfo {
public:
    using Base = VorEffect::VoiceWithDryWetDezipper<VorPlugin::VorVoice>;
    using KernelType = K;
    using Lanes = typename K::Lanes;
    using Modes = Vudarar::Dsp::XPanderModes;

    explicit Voice(Vudarar::VoiceOwner* owner) : Base(owner) { updateSmoothingCoefficients(); }

    int getNumChannels() const override { return 2; }

    void setParameter(int index, float value) override
    {
        Base::setParameter(index, value);
        switch (index) {
        case kCutoffParameter:
            cutoff.setTarget(normalisedCutoff(value));
            break;
        case kRezParameter:
            resonance.setTarget(value);
            break;
        case kModeParameter:
            modeA = Modes::table[Modes::rowOf(value)];
            weightsDirty = true;
            break;
        case kSecondModeParameter:
            modeB = Modes::table[Modes::rowOf(value)];
            weightsDirty = true;
            break;
        case kMorphParameter:
            morph.setTarget(value);
            break;
        default:
            break;
        }
    }

    bool render(float** inputs, float** outputs, int start, int length) override
    {
        if (length < 1)
            return true;
        const float* inL = inputs[0] + start;
        const float* inR = inputs[1] + start;
        float* outL = outputs[0] + start;
        float* outR = outputs[1] + start;
        const bool cutoffMoves = !cutoff.settled || !resonance.settled;
        const bool morphMoves = !morph.settled;
        const bool dryWetMoves = !dezipper.settled;
        if (cutoffMoves) {
            if (morphMoves) {
                if (dryWetMoves)
                    processBlock<true, true, true>(inL, inR, outL, outR, length, Routine::AllMoving);
                else
                    processBlock<true, true, false>(inL, inR, outL, outR, length, Routine::CutoffAndMorph);
            } else if (dryWetMoves) {
                processBlock<true, false, true>(inL, inR, outL, outR, length, Routine::CutoffAndDryWet);
            } else {
                processBlock<true, false, false>(inL, inR, outL, outR, length, Routine::Cutoff);
            }
        } else if (morphMoves) {
            if (dryWetMoves)
                processBlock<false, true, true>(inL, inR, outL, outR, length, Routine::MorphAndDryWet);
            else
                processBlock<false, true, false>(inL, inR, outL, outR, length, Routine::Morph);
        } else {
            processSteadyBlock(inL, inR, outL, outR, length);
        }
        if (dryWetMoves)
            dezipper.endSpan();
        if (morphMoves)
            morph.endSpan();
        if (!cutoff.settled)
            cutoff.endSpan();
        if (!resonance.settled)
            resonance.endSpan();
        return true;
    }

    // The new smoothing times (and the dry/wet at its stored value) from the next sample on.
    void settingsChanged() override
    {
        Base::settingsChanged();
        updateSmoothingCoefficients();
    }

    // A started voice begins from an empty ladder with every glide at its target.
    void trigger() override
    {
        Base::trigger();
        resetState();
    }

    void applyGlobalModulations() override
    {
        Base::applyGlobalModulations();
        resetState();
    }

    // Empty ladder, every glide at its target, coefficients from the targets.
    void clear() override
    {
        Base::clear();
        resetState();
    }

    // All four glide coefficients follow the new rate, not only the dry/wet one.
    void setSampleRate(float rate) override
    {
        Base::setSampleRate(rate);
        updateSmoothingCoefficients();
    }

    Variant getVariant() const override { return { K::kOversample, K::kWarp, K::kSaturator }; }
    Routine getLastRoutine() const override { return lastRoutine; }

    // ---- DSP members.

    // The four glide coefficients from the settings at the module's rate; the dry/wet jumps
    // to its stored value.
    void updateSmoothingCoefficients()
    {
        const VorXPanderFilterSettings& s = owner().getXPanderSettings();
        const float rate = owner().getSampleRate();
        cutoff.coefficient = coefficientOf(s.cutoffSmoothingTimeMs.load(std::memory_order_relaxed), rate);
        resonance.coefficient = coefficientOf(s.rezSmoothingTimeMs.load(std::memory_order_relaxed), rate);
        morph.coefficient = coefficientOf(s.morphSmoothingTimeMs.load(std::memory_order_relaxed), rate);
        dezipper.coefficient = coefficientOf(s.dryWetSmoothingTimeMs.load(std::memory_order_relaxed), rate);
        dezipper.reset(storedDryWet());
    }

    // Cutoff, resonance and morph jump to their targets; k, g and G from them; the dry/wet
    // coefficient again and the dry/wet at its stored value.
    void resetCoefficients()
    {
        cutoff.jumpToTarget();
        resonance.jumpToTarget();
        morph.jumpToTarget();
        filter.setCoefficients(cutoff.targetMix, resonance.targetMix);
        dezipper.coefficient = coefficientOf(
            owner().getXPanderSettings().dryWetSmoothingTimeMs.load(std::memory_order_relaxed), owner().getSampleRate());
        dezipper.reset(storedDryWet());
    }

    void updateWeights(float m) { Modes::morph(modeA, modeB, m, weights); }

    // Renders while cutoff, resonance and morph rest, on local copies of the ladder state;
    // the dry/wet may move.
    void processSteadyBlock(const float* inL, const float* inR, float* outL, float* outR, int count)
    {
        lastRoutine = Routine::Steady;
        if (count < 1)
            return;
        if (weightsDirty) {
            updateWeights(morph.targetMix);
            weightsDirty = false;
        }
        typename K::State local = filter.state;
        DryWetDezipper mix = dezipper;
        for (int i = 0; i < count; ++i) {
            const Lanes x { inL[i], inR[i] };
            const Lanes y = filter.tick(local, weights, x);
            const Lanes out = (y - x) * mix.next() + x;
            outL[i] = out[0];
            outR[i] = out[1];
        }
        filter.state = local;
        dezipper = mix;
    }

    // Renders with the moving groups stepped per sample.
    template <bool CutoffMoves, bool MorphMoves, bool DryWetMoves>
    void processBlock(const float* inL, const float* inR, float* outL, float* outR, int count, Routine routine)
    {
        lastRoutine = routine;
        if (count < 1)
            return;
        if constexpr (!MorphMoves) {
            if (weightsDirty) {
                updateWeights(morph.targetMix);
                weightsDirty = false;
            }
        }
        const float resting = dezipper.targetMix;
        for (int i = 0; i < count; ++i) {
            if constexpr (CutoffMoves) {
                const float fc = cutoff.next();
                const float r = resonance.next();
                filter.setCoefficients(fc, r);
            }
            if constexpr (MorphMoves)
                updateWeights(morph.next());
            const Lanes x { inL[i], inR[i] };
            const Lanes y = filter.tick(weights, x);
            float d = resting;
            if constexpr (DryWetMoves)
                d = dezipper.next();
            const Lanes out = (y - x) * d + x;
            outL[i] = out[0];
            outR[i] = out[1];
        }
    }

    // fc = min(0.49, min(18000, f(v × 134)) × the module's sample period).
    float normalisedCutoff(float value) const
    {
        return std::min(kMaxNormalisedCutoff, cutoffFrequency(value) * owner().getSamplePeriod());
    }

    static float coefficientOf(float timeMs, float rate)
    {
        return DryWetDezipper::coefficientFor(VorXPanderFilterSettings::smoothingTime(timeMs), rate);
    }

    K filter;
    bool weightsDirty = true;
    float weights[Modes::kNumWeights] = {};
    const float* modeA = Modes::table[0];
    const float* modeB = Modes::table[0];
    DryWetDezipper cutoff;
    DryWetDezipper resonance;
    DryWetDezipper morph;
    Routine lastRoutine = Routine::None;

private:
    XPanderFilterEffect& owner() const { return *static_cast<XPanderFilterEffect*>(module); }

    float storedDryWet()
    {
        return getNumModulationValues() > kDryWetParameter ? getModulationValue(kDryWetParameter) : 0.0f;
    }

    void resetState()
    {
        filter.reset();
        resetCoefficients();
    }
};

} // namespace Vor
