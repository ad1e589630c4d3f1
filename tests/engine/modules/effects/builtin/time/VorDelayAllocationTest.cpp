/*
 * Counts heap allocations while a delay effect starts voices, renders them, changes their tempo
 * and gets transport notices, and expects none. Settings, processing level, voices and buffers are
 * all set up before the counting scope opens, since that work may allocate.
 */
#include "engine/modules/effects/builtin/time/VorDelay.h"

#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;

namespace {

class VorDelayAllocation : public SingletonFixture {};

namespace VorDelayAllocationTestHelpers {
constexpr int kFrames = 1024;
constexpr int kSpan = 128;
} // namespace VorDelayAllocationTestHelpers

} // namespace

TEST_F(VorDelayAllocation, NoteOnsTransportClearsAndTempoChangesAllocateNothing)
{
    EffectRig rig(Vor::VorDelay::kTag);
    picojson::value settings;
    // Both flags are on before counting starts, so the transport calls at the end run with them
    // set.
    picojson::parse(settings, R"({"clearOnTransportStop": true, "clearOnTransportStart": true})");
    rig.effect->getSettings()->setState(settings);
    rig.effect->start();
    rig.effect->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    rig.effect->restartVoices(false, false);
    std::vector<float> left(VorDelayAllocationTestHelpers::kFrames, 0.3f), right(VorDelayAllocationTestHelpers::kFrames, -0.3f);
    float* channels[2] = { left.data(), right.data() };

    CountingAllocator::Scope scope;
    for (int note = 60; note < 64; ++note) {
        auto* voice = static_cast<VorPlugin::VorVoice*>(rig.effect->startVoice(static_cast<std::uint8_t>(note), 0, 0, nullptr));
        ASSERT_NE(voice, nullptr);
        voice->trigger();
        // Renders in place: the same two buffers are input and output, and only their first 128 of
        // 1024 frames are used.
        voice->render(channels, channels, 0, VorDelayAllocationTestHelpers::kSpan);
        voice->setTempo(90.0f + static_cast<float>(note));
        // Sync is on for notes 60 and 62 and off for 61 and 63, so both states come up within the
        // counted calls.
        voice->setTempoSync(note % 2 == 0);
    }
    rig.effect->playbackStarted();
    rig.effect->playbackStopped();
    EXPECT_EQ(scope.allocations(), 0u);
}
