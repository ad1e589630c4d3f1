/*
 * Checks how the voice pool hands out voices and takes them back, alone and underneath a unison
 * manager. Real voices live in a VoiceManager; a UnisonVoiceManager borrows several of them for
 * one unison voice and returns those that finish while it renders. Probe voices make both visible,
 * through their countdowns and through the trace they share.
 */
#include "dsp/instruments/base/template/VoiceManager.h"

#include "tests/dsp/instruments/base/template/ProbeSynth.h"

#include <gtest/gtest.h>

#include <array>

using namespace Ysk::Z5M;
using Felu::Test::ProbeTrace;
using Felu::Test::ProbeVoice;

namespace {

// The pool is declared last and so destroyed first, while the voices it points to still exist.
// Those pointers also mean the object must stay where it was built.
template <int N>
struct VmProbePool {
    VmProbePool()
    {
        for (int i = 0; i < N; ++i) {
            voices[static_cast<std::size_t>(i)].log = &trace;
            voices[static_cast<std::size_t>(i)].name = "r" + std::to_string(i);
            pool.setVoice(i, &voices[static_cast<std::size_t>(i)]);
        }
    }
    ProbeTrace trace;
    std::array<ProbeVoice, N> voices;
    VoiceManager<N> pool;
};

Z5MidiEvent vmNote(int key)
{
    Z5MidiEvent e;
    e.code = MidiEventCode::kNoteOn;
    e.data1 = static_cast<std::uint8_t>(key);
    e.data2 = 100;
    return e;
}

} // namespace

TEST(VoiceManager, AFullPoolAnswersNoneAndAFreedVoiceIsTheNextHandedOut)
{
    VmProbePool<64> p;
    std::array<Z5DaxSynthVoiceBase*, 64> taken{};
    for (auto& t : taken)
        t = p.pool.allocateVoice();
    EXPECT_EQ(p.pool.allocateVoice(), nullptr);
    EXPECT_EQ(p.pool.getActiveCount(), 64u);
    // Active voices stay packed at the front: the last one, 63, moves into index 10 and the freed
    // voice takes the end, where the next allocation finds it. An index therefore does not stay
    // with a voice; the pointer does.
    p.pool.releaseVoice(taken[10]);
    EXPECT_EQ(p.pool.getActiveCount(), 63u);
    EXPECT_EQ(p.pool.getVoice(10), taken[63]) << "the last active voice fills the gap";
    EXPECT_EQ(p.pool.allocateVoice(), taken[10]);
    ProbeVoice stranger;
    // A voice the pool does not hold is ignored, so the count stays at 64.
    p.pool.releaseVoice(&stranger);
    EXPECT_EQ(p.pool.getActiveCount(), 64u);
}

TEST(VoiceManager, UnisonVoicesTakeInnerVoicesAndGiveFinishedOnesBackWhileRendering)
{
    VmProbePool<12> p;
    UnisonVoiceManager<12, 6> unison(&p.pool);
    unison.setUnisonCount(6);
    using UnisonVoice = UnisonVoiceManager<12, 6>::UnisonVoice;
    auto* first = static_cast<UnisonVoice*>(unison.allocateVoice());
    auto* second = static_cast<UnisonVoice*>(unison.allocateVoice());
    // Twelve inner voices serve two stacks of six. The third request still gets a unison voice,
    // but an empty one.
    auto* third = static_cast<UnisonVoice*>(unison.allocateVoice());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->getInnerCount(), 6);
    EXPECT_EQ(second->getInnerCount(), 6);
    EXPECT_EQ(third->getInnerCount(), 0) << "the inner pool is exhausted";
    EXPECT_EQ(p.pool.getActiveCount(), 12u);

    first->startNote(vmNote(60));
    third->startNote(vmNote(64));
    float left[16] = {};
    float right[16] = {};
    EXPECT_FALSE(third->render(left, right, 16)) << "a unison voice without inner voices is silent and finished";
    EXPECT_EQ(left[0], 0.0f);
    for (int k = 0; k < first->getInnerCount(); ++k)
        EXPECT_EQ(first->getInner(k)->note.zero, k) << "the unison index rides in the spare byte";

    // Fast release leaves 8 samples: the render of 4 uses half, and the render of 16 ends the six
    // voices after 4 more. The six still active belong to the second stack.
    first->fastRelease();
    EXPECT_TRUE(first->render(left, right, 4));
    EXPECT_FALSE(first->render(left, right, 16));
    EXPECT_EQ(first->getInnerCount(), 0);
    EXPECT_EQ(p.pool.getActiveCount(), 6u) << "the six real voices went back during rendering";
}

TEST(VoiceManager, AFinishedInnerVoiceIsReplacedByTheLastAndThatOneRendersNext)
{
    VmProbePool<3> p;
    UnisonVoiceManager<3, 3> unison(&p.pool);
    unison.setUnisonCount(3);
    using UnisonVoice = UnisonVoiceManager<3, 3>::UnisonVoice;
    auto* voice = static_cast<UnisonVoice*>(unison.allocateVoice());
    voice->startNote(vmNote(60));
    auto* b = static_cast<ProbeVoice*>(voice->getInner(1));
    // At 0 the voice reports itself finished before it writes a sample. Removing it moves the last
    // voice into index 1, so that index has to be rendered again, or the moved voice would miss
    // this block.
    b->remaining = 0; // b has nothing left to play
    p.trace.lines.clear();
    float left[4] = {};
    float right[4] = {};
    EXPECT_TRUE(voice->render(left, right, 4));
    const std::vector<std::string> expected = {"r0 render 4", "r1 render 4", "r2 render 4"};
    EXPECT_EQ(p.trace.lines, expected) << "c renders right after a, with b in between handed back";
    EXPECT_EQ(voice->getInnerCount(), 2);
    EXPECT_EQ(voice->getInner(1), &p.voices[2]);
    EXPECT_EQ(p.pool.getActiveCount(), 2u);
    // Two voices at 0.25 give 0.5; the finished one adds nothing.
    EXPECT_FLOAT_EQ(voice->lastLeft, 0.5f) << "the two sounding voices' last outputs";
}
