#pragma once
// The convolver's voice over one convolution engine type: two impulse slots, each an engine
// pair (left and right impulse channel) behind an atomic pointer and a reader count, run in
// whole blocks behind the latency rings. Built and handed new impulses on non-audio threads;
// rendered, started and cleared on the audio thread without allocating.

#include "dsp/convolution/DirectConvolver.h"
#include "dsp/convolution/FFTConvolver.h"
#include "dsp/convolution/TwoStageConvolver.h"
#include "engine/modules/convolution/MultiThreadedTwoStageConvolver.h"
#include "engine/model/IVorInstrument.h"
#include "engine/modules/effects/convolver/ConvolverEffect.h"
#include "framework/threading/ReaderCount.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vor {

template <typename Engine>
struct ConvolverEngineTraits;

template <>
struct ConvolverEngineTraits<fftconvolver::FFTConvolver> {
    static constexpr const char* kName = "FFTConvolver";
    static constexpr bool kTwoStages = false;
};
template <>
struct ConvolverEngineTraits<fftconvolver::DirectConvolver> {
    static constexpr const char* kName = "DirectConvolver";
    static constexpr bool kTwoStages = false;
};
template <>
struct ConvolverEngineTraits<fftconvolver::TwoStageConvolver<fftconvolver::FFTConvolver>> {
    static constexpr const char* kName = "TwoStageConvolver<FFTConvolver>";
    static constexpr bool kTwoStages = true;
};
template <>
struct ConvolverEngineTraits<fftconvolver::TwoStageConvolver<fftconvolver::DirectConvolver>> {
    static constexpr const char* kName = "TwoStageConvolver<DirectConvolver>";
    static constexpr bool kTwoStages = true;
};
template <>
struct ConvolverEngineTraits<fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::FFTConvolver>> {
    static constexpr const char* kName = "MultiThreadedTwoStageConvolver<FFTConvolver>";
    static constexpr bool kTwoStages = true;
};
template <>
struct ConvolverEngineTraits<fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::DirectConvolver>> {
    static constexpr const char* kName = "MultiThreadedTwoStageConvolver<DirectConvolver>";
    static constexpr bool kTwoStages = true;
};

// Whether a threaded engine waits for a late tail job; the other engines never wait.
template <typename Engine>
void applyWaitWhenLate(Engine&, bool)
{
}
template <typename Head>
void applyWaitWhenLate(fftconvolver::MultiThreadedTwoStageConvolver<Head>& engine, bool wait)
{
    engine.setWaitWhenLate(wait);
}

// Whether a threaded engine's far-tail job is in flight; the other engines run no job.
template <typename Engine>
bool tailJobInFlight(const Engine&)
{
    return false;
}
template <typename Head>
bool tailJobInFlight(const fftconvolver::MultiThreadedTwoStageConvolver<Head>& engine)
{
    return engine.isBusy();
}

// One slot's engines, built from one prepared impulse on the changing thread; the gains are the
// impulse's own, copied so that no voice reads the impulse after the pair is built. Pairs built
// from the same impulse may share its prepared engine storage (read-only on every thread).
template <typename Engine>
struct ConvolverPair {
    bool leftActive = false;
    bool rightActive = false;
    bool silent = true;
    Engine left;
    Engine right;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    // What the engines were built from, to recognise a pair another voice may share.
    std::weak_ptr<const ConvolverImpulse> origin;
    std::size_t shortSize = 0;
    std::size_t longSize = 0;

    bool isBuiltFrom(const ConvolverEffect::Impulse& impulse, std::size_t shortBlock, std::size_t longBlock) const
    {
        // Owner comparison: a freed impulse's address reused by a new one never matches.
        return impulse != nullptr && !origin.owner_before(impulse) && !impulse.owner_before(origin) &&
               shortSize == shortBlock && longSize == longBlock;
    }

    // Changing thread: the engines of `from` (built from the same impulse) held jointly.
    // False when the engines could not be made as `from` has them.
    bool share(const ConvolverPair& from)
    {
        leftActive = from.leftActive;
        rightActive = from.rightActive;
        leftGain = from.leftGain;
        rightGain = from.rightGain;
        origin = from.origin;
        shortSize = from.shortSize;
        longSize = from.longSize;
        silent = true;
        if (leftActive && left.shareImpulse(from.left))
            silent = false;
        if (rightActive && right.shareImpulse(from.right))
            silent = false;
        return silent == from.silent;
    }

    static bool isActive(std::uint64_t length, float gain) { return length != 0 && (gain != 0.0f || std::isnan(gain)); }

    static bool initEngine(Engine& engine, std::size_t shortSize, std::size_t longSize, const float* ir, std::size_t n)
    {
        if constexpr (ConvolverEngineTraits<Engine>::kTwoStages)
            return engine.init(shortSize, longSize, ir, n);
        else
            return engine.init(shortSize, ir, n);
    }

    void build(const ConvolverEffect::Impulse& impulse, std::size_t shortBlock, std::size_t longBlock)
    {
        left.reset(false);
        right.reset(false);
        origin = impulse;
        shortSize = shortBlock;
        longSize = longBlock;
        if (impulse == nullptr)
            return;
        const auto n = static_cast<std::size_t>(impulse->getLength());
        leftGain = impulse->getLeftGain();
        rightGain = impulse->getRightGain();
        leftActive = isActive(impulse->getLength(), leftGain);
        const bool leftReady = leftActive && initEngine(left, shortBlock, longBlock, impulse->getLeft(), n);
        rightActive = isActive(impulse->getLength(), rightGain);
        // A mono impulse (right is the same array as left) is prepared once for both engines.
        const bool rightReady = rightActive && (leftReady && impulse->getRight() == impulse->getLeft()
                                                    ? right.shareImpulse(left)
                                                    : initEngine(right, shortBlock, longBlock, impulse->getRight(), n));
        silent = !leftReady && !rightReady;
    }

    // Audio thread: forgets past input, keeps the impulse.
    void clearHistory()
    {
        if (leftActive)
            left.reset(true);
        if (rightActive)
            right.reset(true);
    }
};

template <typename Engine>
class ConvolverEffect::Voice : public VorEffect::EffectVoiceWithLatency,
                               public ConvolverEffect::VoiceWithChangeableImpulse {
public:
    using Pair = ConvolverPair<Engine>;

    explicit Voice(Vudarar::VoiceOwner* owner) : VorEffect::EffectVoiceWithLatency(owner)
    {
        for (Slot& slot : slots)
            slot.pair.store(new Pair(), std::memory_order_seq_cst);
        applySizes();
        auto* convolver = static_cast<ConvolverEffect*>(getModule());
        // A pool being built receives its impulses pool-wide, once all its voices exist.
        if (convolver->buildingPool)
            return;
        for (int index = 0; index < kNumSlots; ++index)
            changeImpulse(index, convolver->getImpulse(index));
    }

    ~Voice() override
    {
        for (Slot& slot : slots) {
            Pair* old = slot.pair.exchange(nullptr, std::memory_order_seq_cst);
            waitForReaders(slot.readers);
            delete old;
        }
    }

    const char* getEngineName() const override { return ConvolverEngineTraits<Engine>::kName; }

    void changeImpulse(int index, const Impulse& impulse) override
    {
        if (index < 0 || index >= kNumSlots)
            return;
        auto next = std::make_unique<Pair>();
        next->build(impulse, shortBlockSize(), longBlockSize());
        install(index, std::move(next));
    }

    void changeImpulseLike(int index, const Impulse& impulse, VoiceWithChangeableImpulse& prepared) override
    {
        if (index < 0 || index >= kNumSlots)
            return;
        auto* from = dynamic_cast<Voice*>(&prepared);
        auto next = std::make_unique<Pair>();
        bool shared = false;
        if (from != nullptr && from != this) {
            // The other voice's pair stays alive while it is read here (its replacement waits).
            Slot& source = from->slots[index];
            ReaderScope scope(source.readers);
            const Pair* pair = source.pair.load(std::memory_order_seq_cst);
            shared = pair != nullptr && pair->isBuiltFrom(impulse, shortBlockSize(), longBlockSize()) &&
                     next->share(*pair);
        }
        if (!shared) {
            changeImpulse(index, impulse);
            return;
        }
        install(index, std::move(next));
    }

    const void* getImpulseData(int index) override
    {
        if (index < 0 || index >= kNumSlots)
            return nullptr;
        ReaderScope scope(slots[index].readers);
        const Pair* pair = slots[index].pair.load(std::memory_order_seq_cst);
        return pair != nullptr ? pair->left.impulseData() : nullptr;
    }

    bool isTailJobInFlight(int index) override
    {
        if (index < 0 || index >= kNumSlots)
            return false;
        ReaderScope scope(slots[index].readers);
        const Pair* pair = slots[index].pair.load(std::memory_order_seq_cst);
        return pair != nullptr && (tailJobInFlight(pair->left) || tailJobInFlight(pair->right));
    }

    // UI thread, under the instrument's suspension: block, ring and scratch sizes and the dry delay.
    void settingsChanged() override { applySizes(); }

    void setParameter(int index, float value) override
    {
        if (index == kGain)
            gain.store(outputGain(value), std::memory_order_relaxed);
    }

    // Rings and every engine's history.
    void clear() override
    {
        VorEffect::EffectVoiceWithLatency::clear();
        for (Slot& slot : slots) {
            ReaderScope scope(slot.readers);
            if (Pair* pair = slot.pair.load(std::memory_order_seq_cst))
                pair->clearHistory();
        }
    }

    void processBlock(float** in, float** out, std::size_t size) override
    {
        std::fill(out[0], out[0] + size, 0.0f);
        std::fill(out[1], out[1] + size, 0.0f);
        ReaderScope scopeA(slots[0].readers);
        ReaderScope scopeB(slots[1].readers);
        Pair* a = slots[0].pair.load(std::memory_order_seq_cst);
        Pair* b = slots[1].pair.load(std::memory_order_seq_cst);
        const bool aSounds = a != nullptr && !a->silent;
        const bool bSounds = b != nullptr && !b->silent;
        if (!aSounds && !bSounds)
            return;
        // Offline renders wait for a late tail (exact output); real-time ones never wait.
        auto* convolver = static_cast<ConvolverEffect*>(getModule());
        if (const IVorInstrument* instrument = convolver->getOwnerInstrument())
            convolver->setWaitWhenLate(instrument->isRenderingOffline());
        const bool wait = convolver->getWaitWhenLate();
        for (Pair* pair : { a, b }) {
            if (pair != nullptr) {
                applyWaitWhenLate(pair->left, wait);
                applyWaitWhenLate(pair->right, wait);
            }
        }
        const ConvolverEffectSettings& s = settings();
        const std::size_t chunk = std::max<std::size_t>(scratch0.size(), 1);
        for (std::size_t offset = 0; offset < size && !scratch0.empty(); offset += chunk) {
            const std::size_t n = std::min(chunk, size - offset);
            float* l = in[0] + offset;
            float* r = in[1] + offset;
            float* oL = out[0] + offset;
            float* oR = out[1] + offset;
            if (s.forceMonoProcessing.load(std::memory_order_relaxed)) {
                if (!aSounds)
                    continue;
                const float g = a->leftGain * gain.load(std::memory_order_relaxed) * kHalf;
                for (std::size_t i = 0; i < n; ++i)
                    scratch1[i] = (l[i] + r[i]) * g;
                a->left.process(scratch1.data(), scratch0.data(), n);
                for (std::size_t i = 0; i < n; ++i) {
                    oL[i] += scratch0[i];
                    oR[i] += scratch0[i];
                }
                continue;
            }
            if (s.preserveStereo.load(std::memory_order_relaxed)) {
                convolve(a, l, r, oL, oR, n);
                convolve(b, r, l, oR, oL, n);
            } else {
                convolve(a, l, l, oL, oR, n);
                convolve(b, r, r, oL, oR, n);
            }
        }
    }

    float getOutputGain() const { return gain.load(std::memory_order_relaxed); }

private:
    static constexpr float kHalf = 0.5f;

    struct Slot {
        std::atomic<Pair*> pair { nullptr };
        std::atomic<std::uint64_t> readers { 0 };
    };

    static std::size_t sizeOf(std::int64_t value) { return value > 0 ? static_cast<std::size_t>(value) : 1; }
    std::size_t shortBlockSize() const { return sizeOf(settings().shortFFtSize.load(std::memory_order_relaxed)); }
    std::size_t longBlockSize() const { return sizeOf(settings().longFFtSize.load(std::memory_order_relaxed)); }

    // Publishes the new pair and frees the old one once the audio thread has left it.
    void install(int index, std::unique_ptr<Pair> next)
    {
        Slot& slot = slots[index];
        Pair* old = slot.pair.exchange(next.release(), std::memory_order_seq_cst);
        waitForReaders(slot.readers);
        delete old;
    }

    const ConvolverEffectSettings& settings() const
    {
        return static_cast<ConvolverEffect*>(getModule())->getConvolverSettings();
    }

    void applySizes()
    {
        const ConvolverEffectSettings& s = settings();
        const std::int64_t size = s.shortFFtSize.load(std::memory_order_relaxed);
        ensureBlockSize(size);
        setLatencyCompensation(s.alsoDelayDrySignal.load(std::memory_order_relaxed));
        const std::size_t scratchSize = std::max<std::size_t>(rings.size(), 1);
        scratch0.assign(scratchSize, 0.0f);
        scratch1.assign(scratchSize, 0.0f);
    }

    void convolve(Pair* pair, const float* in1, const float* in2, float* out1, float* out2, std::size_t n)
    {
        if (pair == nullptr || pair->silent)
            return;
        if (pair->leftActive) {
            pair->left.process(in1, scratch0.data(), n);
            const float g = pair->leftGain * gain.load(std::memory_order_relaxed);
            for (std::size_t i = 0; i < n; ++i)
                out1[i] += scratch0[i] * g;
        }
        if (pair->rightActive) {
            pair->right.process(in2, scratch1.data(), n);
            const float g = pair->rightGain * gain.load(std::memory_order_relaxed);
            for (std::size_t i = 0; i < n; ++i)
                out2[i] += scratch1[i] * g;
        }
    }

    Slot slots[kNumSlots];
    std::vector<float> scratch0;
    std::vector<float> scratch1;
    // "Gain" as a factor; set by whichever thread hands the voice its values.
    std::atomic<float> gain { 1.0f };
};

extern template class ConvolverEffect::Voice<fftconvolver::FFTConvolver>;
extern template class ConvolverEffect::Voice<fftconvolver::DirectConvolver>;
extern template class ConvolverEffect::Voice<fftconvolver::TwoStageConvolver<fftconvolver::FFTConvolver>>;
extern template class ConvolverEffect::Voice<fftconvolver::TwoStageConvolver<fftconvolver::DirectConvolver>>;
extern template class ConvolverEffect::Voice<fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::FFTConvolver>>;
extern template class ConvolverEffect::Voice<fftconvolver::MultiThreadedTwoStageConvolver<fftconvolver::DirectConvolver>>;

} // namespace Vor
