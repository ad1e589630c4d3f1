#pragma once
// Modules an editor test registers under a uid in the engine's instrument, for
// widgets that look modules up by uid: one with meter levels the test sets.
// Owned by the test (EditorRig::addFakeModule); UI thread.

#include "framework/events/VuMeter.h"
#include "tests/support/RecordingInstrument.h"

#include <string>
#include <vector>

namespace Felu::Test {

class FakeLevelModule : public RecordingInstrument, public Vudarar::VuMeterProvider {
public:
    FakeLevelModule(Vudarar::LocalEvents* owner, UidRegistry* registry, const std::string& uid,
                    std::uint32_t channels = 2)
        : RecordingInstrument(owner, registry, uid), VuMeterProvider(channels)
    {
        setDecay(false);
    }

    // Linear levels per channel, as the meter would hold after a block with those peaks.
    void setLevels(const std::vector<float>& levels)
    {
        setEnabled(true);
        reset(true);
        std::vector<const float*> channels(getNumChannels(), nullptr);
        for (std::uint32_t c = 0; c < getNumChannels() && c < levels.size(); ++c)
            channels[c] = &levels[c];
        VuMeterProcessor::process(channels.data(), 0, 1);
    }
};

} // namespace Felu::Test
