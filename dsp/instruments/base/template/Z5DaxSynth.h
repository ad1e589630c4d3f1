#pragma once
// A template instrument with N voices and, when U is above 0, a unison layer that lets one
// note drive up to U of them. The instrument derives from it, installs its voices with
// installVoice, declares its parameters with declareSynthParameters and supplies
// applyParameter, controller and pitchBend. Threads as Z5DaxSynthBase.

#include "dsp/instruments/base/template/VoiceManager.h"
#include "dsp/instruments/base/template/Z5DaxSynthBase.h"

#include <memory>

namespace Ysk::Z5M {

template <int N, int U>
class Z5DaxSynth : public Z5DaxSynthBase {
public:
    static constexpr int kVoices = N;
    static constexpr int kMaxUnison = U;
    using Unison = UnisonVoiceManager<N, (U > 0 ? U : 1)>;

    Z5DaxSynth(vqDSP_Parent* parent, vqStreamInfo* info, std::int32_t voiceTag)
        : Z5DaxSynthBase(parent, info, voiceTag)
    {
        if constexpr (U > 0) {
            unison = std::make_unique<Unison>(&voicePool);
            setActiveManager(unison.get());
        } else {
            setActiveManager(&voicePool);
        }
    }

    VoiceManager<N>& getVoicePool() { return voicePool; }
    Unison* getUnisonManager() const { return unison.get(); }

protected:
    void installVoice(int i, Z5DaxSynthVoiceBase* voice) { voicePool.setVoice(i, voice); }

    VoiceManager<N> voicePool;
    std::unique_ptr<Unison> unison;
};

} // namespace Ysk::Z5M
