#pragma once
// A MiniClone inside a real patch, prepared, with helpers to set rows through the patch's
// parameter entry, play raw MIDI and look at the instrument's voices. Test thread only.

#include "dsp/instruments/miniclone/MiniClone.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace Felu::Test {

struct MiniCloneRig {
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 512;

    explicit MiniCloneRig(int block = kBlock) : patch(SynthStream::Settings{ kRate, block })
    {
        clone = dynamic_cast<Ysk::Z5M::MiniClone*>(patch.insert("MiniClone"));
        EXPECT_NE(clone, nullptr);
        patch.prepare();
    }
    void set(int index, float value) { patch.setParameter(0, index, value); }
    // The value of step s of a list of n entries.
    static float step(int s, int n) { return static_cast<float>(s) / static_cast<float>(n - 1); }
    void on(int key, int velocity = 100, int frame = 0) { patch.midi(0x90, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity), frame); }
    void off(int key, int frame = 0) { patch.midi(0x80, static_cast<std::uint8_t>(key), 0, frame); }
    void cc(int number, int value, int frame = 0) { patch.midi(0xB0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value), frame); }
    void seconds(double s) { patch.render(static_cast<std::size_t>(s * kRate)); }
    std::vector<Ysk::Z5M::Z5Voice*> voices() const
    {
        std::vector<Ysk::Z5M::Z5Voice*> list;
        for (Ysk::Z5M::Z5Voice* v = clone->getVoices(); v != nullptr; v = v->nextOfOwner)
            list.push_back(v);
        return list;
    }
    int voicesInState(int state) const
    {
        int n = 0;
        for (Ysk::Z5M::Z5Voice* v : voices())
            n += v->state == state ? 1 : 0;
        return n;
    }
    // Pitch of the last `size` recorded samples.
    double lastPitch(std::size_t size = 8192) const
    {
        return synthPitch(patch.out.left, kRate, patch.out.left.size() - size, size);
    }

    SynthPatchDriver patch;
    Ysk::Z5M::MiniClone* clone = nullptr;
};

} // namespace Felu::Test
