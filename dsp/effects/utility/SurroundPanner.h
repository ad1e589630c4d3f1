#pragma once
// The block both surround panners run over their own gain laws: control blocks that recompute
// the gains (Pan::computeGains) and ramp to them, the first kInputs channels mixed onto the five
// speakers (bed channels past them pass), the front pair sent to the LFE. The owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/utility/SurroundChannels.h"
#include "dsp/effects/utility/SurroundPanControl.h"

#include <cstdint>

namespace Ysk::Z5M {

template <class Pan, int kInputs>
class SurroundPanner : public Z5Effect {
public:
    static constexpr int kSpeakers = SurroundPanControl::kSpeakers; // L, R, Ls, Rs, C

    SurroundPanner(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info) {}

    void tempoChanged(std::uint32_t changes, double positionJump) override
    {
        if (control.isSynced())
            control.setRate(true, values[Pan::kRate], streamInfo, getRateOrDefault());
    }

    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override
    {
        namespace Ch = SurroundChannels;
        if (passesUnprepared(in, out, numFrames, offset, Ch::passedChannelsOf(streamInfo)))
            return;
        if (silenceTailSkips(flags, numFrames)) {
            control.advanceSkipped(numFrames);
            recompute = true;
            return;
        }
        control.followSong(streamInfo);
        if (recompute) {
            recompute = false;
            pan().computeGains();
            startRamp(false);
            control.restartCountdown();
        }
        if (flags != nullptr)
            *flags |= ProcessFlags::kLayout4 | ProcessFlags::kLayout5 | ProcessFlags::kLayout6;
        const int inputs = Ch::inputsOf(streamInfo);
        const int outputs = Ch::outputsOf(streamInfo);
        for (std::int64_t i = offset; i < offset + numFrames; ++i) {
            if (control.tick(speed == 0.0f)) {
                pan().computeGains();
                startRamp(true);
            }
            float x[Ch::kSix];
            for (int c = 0; c < Ch::kSix; ++c)
                x[c] = Ch::sampleOf(in, c, inputs, i);
            float y[Ch::kSix] = {};
            for (int c = kInputs; c < kSpeakers; ++c)
                y[c] = x[c];
            for (int from = 0; from < kInputs; ++from)
                for (int to = 0; to < kSpeakers; ++to) {
                    gain[from][to] += gainStep[from][to];
                    y[to] += gain[from][to] * x[from];
                }
            lfeGain += lfeStep;
            y[Ch::kLfe] = (x[Ch::kLeft] + x[Ch::kRight]) * lfeGain + x[Ch::kLfe];
            for (int c = 0; c < outputs; ++c)
                out[c][i] = y[c];
        }
    }

    // The gain from input channel `from` (0 .. kInputs − 1) to output channel `to` (0..4) the
    // control block aims at.
    float getGain(int from, int to) const { return gainTarget[from][to]; }
    const SurroundPanControl& getControl() const { return control; }

protected:
    // With a ramp, every gain moves to its new target over the next control block; without, at once.
    void startRamp(bool ramp)
    {
        const float inverse = control.getInverseControlBlock();
        for (int i = 0; i < kInputs; ++i)
            for (int o = 0; o < kSpeakers; ++o) {
                if (ramp) {
                    gainStep[i][o] = (gainTarget[i][o] - gain[i][o]) * inverse;
                } else {
                    gain[i][o] = gainTarget[i][o];
                    gainStep[i][o] = 0.0f;
                }
            }
        if (ramp) {
            lfeStep = (lfeTarget - lfeGain) * inverse;
        } else {
            lfeGain = lfeTarget;
            lfeStep = 0.0f;
        }
    }

    SurroundPanControl control;
    float speed = 0.0f;     // automatic rotation; 0 holds the circle still
    float lfeTarget = 0.0f; // LFE send the control block aims at
    float gainTarget[kInputs][kSpeakers] = {};
    float gain[kInputs][kSpeakers] = {};
    float gainStep[kInputs][kSpeakers] = {};
    float lfeGain = 0.0f;
    float lfeStep = 0.0f;
    bool recompute = false; // gains to recompute at once after a skipped span

private:
    Pan& pan() { return static_cast<Pan&>(*this); }
};

} // namespace Ysk::Z5M
