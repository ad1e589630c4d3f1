#pragma once
// Five-channel parametric equaliser: the filters of ParametricEQ with one set of coefficients
// on five channels, and its response curve; no meters. Created by the patch host only; its
// audio thread calls process and setParameter.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/eq/ParametricSections.h"

namespace Ysk::Z5M {

class SurroundParametricEQ : public Z5Effect {
public:
    static constexpr int kChannels = 5;
    static constexpr std::uint32_t kCurvePointsId = 26;
    static constexpr std::uint32_t kCurveId = 27;
    static constexpr int kDefaultCurvePoints = ParametricSections::kMaxCurvePoints;

    SurroundParametricEQ(vqDSP_Parent* parent, vqStreamInfo* info);

    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    const vqParameterInfo* getParameterInfo(int index) override;

    const ParametricSections& getSections() const { return sections; }

private:
    InstanceDescriptors descriptors;
    ParametricSections sections;
    std::int32_t curvePoints = kDefaultCurvePoints;
    float curve[ParametricSections::kMaxCurvePoints] = {};
    float curveGrid[ParametricSections::kMaxCurvePoints] = {};
};

} // namespace Ysk::Z5M
