#pragma once
// Stereo parametric equaliser: low and high cuts of selectable slope, shelf-or-bell low and high
// bands, two mid bells and an output gain, every change glided; draws its response curve and
// meters its output. Owned by the effect adapter, the patch host, Jexo or FM6; its owner's
// audio thread calls process and setParameter, meter and curve reads and the three-band switch
// (setData, applied by the next block) may come from a UI thread.

#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "dsp/effects/eq/ParametricEQBase.h"

#include <atomic>
#include <memory>

namespace Ysk::Z5M {

class ParametricEQ : public ParametricEQBase {
public:
    static constexpr std::uint32_t kDisplayCurveId = 28;
    static constexpr std::uint32_t kThreeBandModeId = 1089;
    static constexpr std::uint32_t kMeterLeftId = fourCharCode("omtl");
    static constexpr std::uint32_t kMeterRightId = fourCharCode("omtr");
    // A meter shows the held peak × kMeterScale × kMeterReference on the dynamics meters' scale.
    static constexpr float kMeterScale = 0.8f;
    static constexpr double kMeterReference = 0.25;
    // Low-mid frequency descriptor variants.
    static constexpr int kLowMidNarrow = 0; // 40..8000 Hz
    static constexpr int kLowMidWide = 1;   // 40..16000 Hz, three-band mode

    ParametricEQ(vqDSP_Parent* parent, vqStreamInfo* info);
    ~ParametricEQ() override;

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override;

    // The low, low-mid and high sections in place on out (the inputs are not read).
    void processThreeBand(float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset);

    bool isThreeBand() const { return threeBand.load(std::memory_order_relaxed); }
    bool hasDisplayTwin() const { return displayTwin() != nullptr; }

private:
    float readMeter(int channel);
    void createDisplayTwin(vqStreamInfo* info);
    // Audio thread (or prepare): a three-band request from setData, then the switch itself,
    // on the module and its display twin; `reapply` sets LowMidFreq again in the wider range.
    void takeThreeBandRequest(bool reapply);
    void switchToThreeBand(bool reapply);
    ParametricEQ* displayTwin() const { return twinView.load(std::memory_order_acquire); }

    std::atomic<bool> threeBand{false};
    std::atomic<bool> threeBandRequested{false}; // set by setData on any thread
    // Output peaks: raised by process, halved by the meter reads, possibly on another thread.
    PeakHold peaks[2];
    std::atomic<bool> meterOn{false};
    float meterReadings[2] = {};
    // Made once by the first prepare under a patch; the other threads reach it through twinView,
    // published once it is complete.
    std::unique_ptr<ParametricEQ> twin;
    std::atomic<ParametricEQ*> twinView{nullptr};
};

} // namespace Ysk::Z5M
