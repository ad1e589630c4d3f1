#pragma once
// Where a modern-analogue voice's filters take their input: the 18-entry source list written
// every sample and the tap pairs that Filter1Input and Filter2Input choose. Constant tables and
// a plain per-voice record; audio thread.

namespace Ysk::Z5M {

struct ModernAnalogV2FilterInputs {
    enum Tap {
        kZero = 0,
        kMixerLeft = 1,
        kMixerRight = 2,
        kFilter1Left = 3,
        kFilter1Right = 4,
        kFilter2Left = 5,
        kFilter2Right = 6,
        kOsc1Left = 8,
        kOsc1Right = 9,
        kSub1 = 10,
        kNoiseLeft = 11,
        kNoiseRight = 12,
        kRingLeft = 13,
        kRingRight = 14,
        kOsc2Left = 15,
        kOsc2Right = 16,
        kSub2 = 17,
        kTapCount = 18
    };
    struct Pair {
        int left;
        int right;
    };
    static constexpr int kChoiceCount = 11;
    // "None", "Mixer", "Mixer L", "Mixer R", "Filt 2 Out", "Osc 1", "Sub 1", "Ring Mod", "Noise",
    // "Osc 2", "Sub 2".
    static constexpr Pair kFilter1Choices[kChoiceCount] = {
        { kZero, kZero },          { kMixerLeft, kMixerRight }, { kMixerLeft, kMixerLeft }, { kMixerRight, kMixerRight },
        { kFilter2Left, kFilter2Right }, { kOsc1Left, kOsc1Right }, { kSub1, kSub1 },         { kRingLeft, kRingRight },
        { kNoiseLeft, kNoiseRight }, { kOsc2Left, kOsc2Left },   { kSub2, kSub2 }
    };
    // As Filter 1 with "Filt 1 Out" in place of "Filt 2 Out" and Osc 2 in stereo.
    static constexpr Pair kFilter2Choices[kChoiceCount] = {
        { kZero, kZero },          { kMixerLeft, kMixerRight }, { kMixerLeft, kMixerLeft }, { kMixerRight, kMixerRight },
        { kFilter1Left, kFilter1Right }, { kOsc1Left, kOsc1Right }, { kSub1, kSub1 },         { kRingLeft, kRingRight },
        { kNoiseLeft, kNoiseRight }, { kOsc2Left, kOsc2Right },  { kSub2, kSub2 }
    };

    float tap[kTapCount] = {};
    Pair filter1 = kFilter1Choices[1];
    Pair filter2 = kFilter2Choices[4];

    // A voice start: the steps choose the pairs (held to the table) and the taps are cleared.
    void start(int filter1Step, int filter2Step)
    {
        filter1 = kFilter1Choices[held(filter1Step)];
        filter2 = kFilter2Choices[held(filter2Step)];
        for (float& v : tap)
            v = 0.0f;
    }
    static int held(int step) { return step < 0 ? 0 : (step < kChoiceCount ? step : kChoiceCount - 1); }
};

} // namespace Ysk::Z5M
