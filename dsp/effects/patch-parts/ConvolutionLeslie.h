#pragma once
// Rotating-speaker simulation of the patch host by time-varying convolution: the mono sum of
// the input is convolved with one of K short impulse responses, chosen by a turning rotor, and
// added to the outputs. Built on the editing thread (it loads its impulses there through the
// enclosing patch's content); the patch's audio thread processes it.

#include "dsp/base/math/Denormals.h"
#include "dsp/base/Z5Effect.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5ContentItem;

class ConvolutionLeslie : public Z5Effect {
public:
    enum Parameter { kSpeed = 0 };
    static constexpr int kNumParameters = 1;
    static constexpr int kMaxResponseLength = 1024;
    static constexpr const char* kImpulseFile = "tonewheels/leslie760.wav";
    static constexpr int kZoneNote = 60;
    static constexpr int kZoneVelocity = 64;
    static constexpr float kInputScale = 0.1f;
    static constexpr float kRevolutionScale = 10.0f; // positions per second = (K + 1) × this × v²
    static constexpr float kDenormalNoise = Ysk::Z5M::Denormals::kAntiDenormalNoise;

    // Response count and length of an impulse file of `frames` frames whose loop is `loopLength`
    // frames (0: no loop, the whole file is one response); false when it does not give at least
    // one response of 1 .. kMaxResponseLength frames.
    static bool responseLayout(std::int64_t frames, std::int64_t loopLength, int* count, int* length);

    ConvolutionLeslie(vqDSP_Parent* parent, vqStreamInfo* info);
    ~ConvolutionLeslie() override;

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    bool hasImpulses() const { return impulses != nullptr; }
    int getResponseCount() const { return responseCount; }
    int getResponseLength() const { return responseLength; }
    float getPosition() const { return position; }

private:
    void loadImpulses();

    Z5ContentItem* item = nullptr;
    const float* impulses = nullptr;
    int responseCount = 0;
    int responseLength = 0;
    // The last responseLength inputs, written twice (at i and i + length) so that one run of
    // responseLength floats from the newest is the whole history, newest first.
    float history[2 * kMaxResponseLength] = {};
    int writeIndex = 0; // runs downward
    float position = 0.0f;
    float increment = 0.0f;
};

} // namespace Ysk::Z5M
