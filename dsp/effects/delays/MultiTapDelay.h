#pragma once
// A rhythmic delay with five panned taps at fractions of one master time and a loop that feeds
// the signal at a From tap back to a To point, so that the taps between them repeat. Driven like
// any vqDSP on its owner's audio thread; allocates only in prepare.

#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/delays/MultiTapLoop.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class MultiTapDelay : public MultiTapLoop {
public:
    enum Parameter { kSync = 0, kDelay, kFeedback, kFrom, kTo, kLowCut, kHighCut, kMix, kFirstTap, kPreset = 28 };
    enum TapField { kTapOn = 0, kTapDelay, kTapLevel, kTapPan, kTapFields };
    static constexpr int kNumVisible = 28;
    static constexpr int kNumParameters = 29;
    static constexpr int kNumPresets = 17;
    static constexpr std::uint32_t kPresetDataId = 28;
    static constexpr std::uint32_t kLoopDataId = 30; // non-null while the loop has a length
    static constexpr std::uint32_t kFitsDataId = 31; // non-null while the synced time fits unhalved

    // The normalised values of parameters 8..27 (per tap: on, delay, level, pan).
    struct TapPreset {
        float values[kNumTaps * kTapFields];
    };

    // A time that is a share of a maximum: seconds (free, squared) or sixteenths (synced). The
    // stereo delay's units begin with a space (" ms", " s"), the five-channel one's do not.
    class vqParameterTypeDelay : public vqParameterTypeFloat {
    public:
        static constexpr float kSecondsFrom = 0.9995f;
        vqParameterTypeDelay(float maximum, bool synced, bool squared, bool spacedUnits = true);
        void formatValue(char* out, std::size_t capacity, float v) const override;
        void getUnit(char* out, std::size_t capacity, float v) const override;
        // A number above the maximum is read as milliseconds.
        float parseValue(const char* text, float current) const override;
        float toPlain(float v) const override;
        bool isSynced() const { return synced; }

    private:
        bool synced;
        bool squared;
        bool spacedUnits;
    };
    static const vqParameterTypeDelay* typeFreeDelay();   // 4 s, squared
    static const vqParameterTypeDelay* typeSyncedDelay(); // 16 sixteenths
    static const vqParameterTypeString* typeDivisions();
    // Shared with the five-channel delay: the loop points, the low cut and the tap pan.
    static const vqParameterTypeString* typeFrom();
    static const vqParameterTypeString* typeTo();
    static const vqParameterTypeExp* typeLowCut();
    static const vqParameterTypePan* typePan();
    static float divisionBeats(int step);
    static const TapPreset& preset(int step);
    static constexpr int tapIndex(int tap, TapField field) { return kFirstTap + kTapFields * tap + field; }

    // percentTapDelays: the five tap delays show as a percentage of the master time; clear, they
    // show in the master time's own units.
    MultiTapDelay(vqDSP_Parent* parent, vqStreamInfo* info, bool percentTapDelays);

    void* getData(std::uint32_t id, std::int64_t* size) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override;

    float getTapTargetLeft(int tap) const { return getTapTarget(tap, 0); }
    float getTapTargetRight(int tap) const { return getTapTarget(tap, 1); }

private:
    void updateMasterTime();
    void applyTap(int tap);

    InstanceDescriptors descriptors;
};

} // namespace Ysk::Z5M
