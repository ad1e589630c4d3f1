#pragma once
// What both surround panners run around their own gain laws: the shared settings (centre, rear
// order, LFE send, rotation, Auto, Sync and Rate), control blocks that recompute the gains
// (Pan::computeGains) and ramp to them, the first kInputs channels mixed onto the five speakers
// (bed channels past them pass), the front pair sent to the LFE. The owner's audio thread; the
// Rate descriptor may be read from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/effects/utility/SurroundChannels.h"
#include "dsp/effects/utility/SurroundPanControl.h"

#include <cstdint>

namespace Ysk::Z5M {

template <class Pan, int kInputs>
class SurroundPanner : public Z5Effect {
public:
    static constexpr int kSpeakers = SurroundPanControl::kSpeakers; // L, R, Ls, Rs, C
    static constexpr float kLfeScale = 2.0f;                         // LFE send = 2 v²

    // table: Pan::kNumParameters rows, Pan::kRate among them.
    SurroundPanner(vqDSP_Parent* parent, vqStreamInfo* info, const vqParameterInfo* table) : Z5Effect(parent, info)
    {
        control.addRateVariants(descriptors, table[Pan::kRate]);
        declareParameters(table, Pan::kNumParameters, Pan::kNumParameters);
        useInstanceDescriptors(descriptors);
    }

    bool prepare(vqStreamInfo* info) override
    {
        Z5Effect::prepare(info);
        control.prepare(getRateOrDefault());
        pan().clearOwnSettings();
        centreLevel = 0.0f;
        swapRear = false;
        lfeTarget = rotate = speed = 0.0f;
        applyStoredValues(numVisible);
        recompute = false;
        pan().computeGains();
        startRamp(false);
        prepared = true;
        return true;
    }

    // The shared settings here, the others through Pan::setOwnParameter.
    void setParameter(int index, float value) override
    {
        using Control = SurroundPanControl;
        Z5Effect::setParameter(index, value);
        switch (index) {
        case Pan::kCentre: centreLevel = 100.0f * value; break;
        case Pan::kRearOrder: swapRear = Control::typeRearOrder()->toStep(value) != 0; break;
        case Pan::kLfeLevel: lfeTarget = kLfeScale * value * value; break;
        case Pan::kRotate: rotate = (value - 0.5f) * 200.0f; break;
        case Pan::kAuto: speed = Control::autoSpeed(value); break;
        case Pan::kSync:
        case Pan::kRate: {
            const bool sync = typeOnOff()->toStep(values[Pan::kSync]) != 0;
            control.setRate(sync, values[Pan::kRate], streamInfo, getRateOrDefault());
            SwitchedDescriptor::select(descriptors, this, observer.get(), Pan::kRate, sync);
            break;
        }
        default:
            pan().setOwnParameter(index, value);
            break;
        }
    }

    bool isParameterInfoDynamic(int index) override { return index == Pan::kRate; }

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

    InstanceDescriptors descriptors;
    SurroundPanControl control;
    float centreLevel = 0.0f; // %
    bool swapRear = false;
    float rotate = 0.0f;      // manual rotation, −100 .. 100 %
    float speed = 0.0f;       // automatic rotation; 0 holds the circle still
    float lfeTarget = 0.0f;   // LFE send the control block aims at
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
