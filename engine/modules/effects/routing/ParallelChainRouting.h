#pragma once
// The four routings of an effect chain over its main list of child effects: parallel
// sum, serial, and the two feedback routings of exactly two effects. Audio thread;
// works on caller-owned scratch pairs and never allocates.
//
// `Children` provides: size(); isBypassed(i); isAnalysis(i) (its output is not passed
// on); render(i, inputs, outputs, length) (stereo, from frame 0 of both).

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace ParallelChainRouting {

enum Routing : int {
    kParallel = 0,
    kDualFeedback = 1,
    kSerialFeedback = 2,
    kSerial = 3,
};
constexpr int kNumRoutings = 4;
constexpr int kNumChannels = 2;
// A feedback routing needs exactly this many effects (A, then B).
constexpr std::size_t kFeedbackChildren = 2;
// Stored feedback outputs are kept within ±kFeedbackLimit.
constexpr float kFeedbackLimit = 1.0f;

// The routing of a "Mode" value: trunc(v × 3 + 0.5), kept within 0 … 3.
inline int routingFor(float modeValue)
{
    const float scaled = modeValue * static_cast<float>(kNumRoutings - 1) + 0.5f;
    if (!(scaled >= 0.0f))
        return kParallel;
    return std::min(static_cast<int>(scaled), kNumRoutings - 1);
}

// The feedback settings in their working form, from the chain's parameter values.
struct FeedbackParameters {
    float gain1 = -1.0f; // 2 × "Feedback1" − 1
    float mix1 = 0.0f; // "Feedback1 Mix": share of B's previous output fed into A
    float gain2 = -1.0f; // 2 × "Feedback2" − 1
    float mix2 = 1.0f; // "Feedback2 Mix": share of A's previous output fed into B
    float fxMix = 0.5f; // "FX Mix": 0 is A alone, 1 is B alone

    static FeedbackParameters fromValues(float feedback1, float feedback1Mix, float feedback2, float feedback2Mix,
                                         float fxMix)
    {
        return { 2.0f * feedback1 - 1.0f, feedback1Mix, 2.0f * feedback2 - 1.0f, feedback2Mix, fxMix };
    }
};

// The previous outputs of A and B, per channel.
struct FeedbackState {
    float a[kNumChannels] = { 0.0f, 0.0f };
    float b[kNumChannels] = { 0.0f, 0.0f };

    void clear() { *this = FeedbackState(); }
};

inline float limitFeedback(float value)
{
    // NaN becomes 0 so that one bad sample cannot keep the loop NaN.
    if (!(value == value))
        return 0.0f;
    return std::clamp(value, -kFeedbackLimit, kFeedbackLimit);
}

inline void clearPair(float** pair, int length)
{
    for (int c = 0; c < kNumChannels; ++c)
        std::fill_n(pair[c], length, 0.0f);
}

inline void addPair(float** from, float** into, int length)
{
    for (int c = 0; c < kNumChannels; ++c)
        for (int i = 0; i < length; ++i)
            into[c][i] += from[c][i];
}

// Serial: each active effect processes the signal the previous one passed on, into
// `accumulation`; an analysis effect renders into `work` and passes nothing on.
// Answers whether the signal differs from the input.
template <typename Children>
bool runSerial(Children& children, float** input, float** work, float** accumulation, int length)
{
    float** current = input;
    const std::size_t count = children.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (children.isBypassed(i))
            continue;
        if (children.isAnalysis(i)) {
            children.render(i, current, work, length);
            continue;
        }
        children.render(i, current, accumulation, length);
        current = accumulation;
    }
    return current != input;
}

// Parallel: the plain sum of every active effect's output on the same input; one
// effect in the list runs as serial.
template <typename Children>
bool runParallel(Children& children, float** input, float** work, float** accumulation, int length)
{
    const std::size_t count = children.size();
    if (count < kFeedbackChildren)
        return runSerial(children, input, work, accumulation, length);
    bool produced = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (children.isBypassed(i))
            continue;
        clearPair(work, length);
        children.render(i, input, work, length);
        if (children.isAnalysis(i))
            continue;
        addPair(work, accumulation, length);
        produced = true;
    }
    return produced;
}

// The two feedback routings, one sample at a time (a one-sample feedback delay). Any
// count but two leaves `accumulation` as it is (cleared by the caller). Always true.
template <typename Children>
bool runFeedback(int routing, Children& children, float** input, float** accumulation, int length,
                 const FeedbackParameters& p, FeedbackState& state)
{
    if (children.size() != kFeedbackChildren)
        return true;
    const bool runA = !children.isBypassed(0);
    const bool runB = !children.isBypassed(1);
    const bool intoB = routing == kSerialFeedback;

    float inA[kNumChannels];
    float outA[kNumChannels];
    float inB[kNumChannels];
    float outB[kNumChannels];
    float* inAPointers[kNumChannels] = { &inA[0], &inA[1] };
    float* outAPointers[kNumChannels] = { &outA[0], &outA[1] };
    float* inBPointers[kNumChannels] = { &inB[0], &inB[1] };
    float* outBPointers[kNumChannels] = { &outB[0], &outB[1] };

    for (int n = 0; n < length; ++n) {
        for (int c = 0; c < kNumChannels; ++c) {
            inA[c] = input[c][n] + p.gain1 * ((1.0f - p.mix1) * state.a[c] + p.mix1 * state.b[c]);
            outA[c] = 0.0f;
        }
        if (runA)
            children.render(0, inAPointers, outAPointers, 1);
        for (int c = 0; c < kNumChannels; ++c) {
            const float source = intoB ? outA[c] : input[c][n];
            inB[c] = source + p.gain2 * (p.mix2 * state.a[c] + (1.0f - p.mix2) * state.b[c]);
            outB[c] = 0.0f;
        }
        if (runB)
            children.render(1, inBPointers, outBPointers, 1);
        for (int c = 0; c < kNumChannels; ++c) {
            accumulation[c][n] = (1.0f - p.fxMix) * outA[c] + p.fxMix * outB[c];
            state.a[c] = limitFeedback(outA[c]);
            state.b[c] = limitFeedback(outB[c]);
        }
    }
    return true;
}

// Runs `routing` over `length` samples of `input`; the wet signal lands in
// `accumulation`, which the caller has cleared. Answers whether a wet signal was made.
template <typename Children>
bool run(int routing, Children& children, float** input, float** work, float** accumulation, int length,
         const FeedbackParameters& feedback, FeedbackState& state)
{
    switch (routing) {
    case kParallel:
        return runParallel(children, input, work, accumulation, length);
    case kDualFeedback:
    case kSerialFeedback:
        return runFeedback(routing, children, input, accumulation, length, feedback, state);
    default:
        return runSerial(children, input, work, accumulation, length);
    }
}

} // namespace ParallelChainRouting
