#pragma once
// The voice pools of the template instruments: a fixed pool of N voices whose active part is
// unordered (a freed voice swaps with the last active one and is the next handed out), and a
// unison layer whose voices each drive up to U real voices of an inner pool. The pools do not
// own the real voices; the instrument installs them. Audio thread only; nothing allocates.

#include "dsp/instruments/base/template/Z5DaxSynthVoiceBase.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Ysk::Z5M {

// What the voice rules see of a pool, whatever its size.
class VoicePool {
public:
    virtual ~VoicePool() = default;
    VoicePool(const VoicePool&) = delete;
    VoicePool& operator=(const VoicePool&) = delete;

    // The first free voice, now active; null when every voice is active.
    virtual Z5DaxSynthVoiceBase* allocateVoice()
    {
        if (activeCount >= capacity)
            return nullptr;
        return slots[activeCount++];
    }
    // Swaps an active voice with the last active one and frees it; others are ignored.
    void releaseVoice(Z5DaxSynthVoiceBase* voice)
    {
        for (std::size_t i = 0; i < activeCount; ++i) {
            if (slots[i] != voice)
                continue;
            --activeCount;
            slots[i] = slots[activeCount];
            slots[activeCount] = voice;
            return;
        }
    }
    void releaseAll() { activeCount = 0; }

    std::size_t getActiveCount() const { return activeCount; }
    std::size_t getCapacity() const { return capacity; }
    Z5DaxSynthVoiceBase* getVoice(std::size_t i) const { return slots[i]; }

protected:
    VoicePool(Z5DaxSynthVoiceBase** slots, std::size_t capacity) : slots(slots), capacity(capacity) {}

    Z5DaxSynthVoiceBase** slots;
    std::size_t capacity;
    std::size_t activeCount = 0;
};

template <int N>
class VoiceManager : public VoicePool {
public:
    // The pool points at the slots once they exist.
    VoiceManager() : VoicePool(nullptr, N) { slots = voices.data(); }
    // Installs voice i (before any is handed out).
    void setVoice(int i, Z5DaxSynthVoiceBase* voice) { voices[static_cast<std::size_t>(i)] = voice; }

private:
    std::array<Z5DaxSynthVoiceBase*, N> voices{};
};

// Each of its N voices stands for one note and takes unisonCount real voices of the inner pool
// when it is handed out; the real voice's spare byte carries its unison index.
template <int N, int U>
class UnisonVoiceManager : public VoiceManager<N> {
public:
    static_assert(U >= 1, "a unison layer drives at least one voice per note");

    class UnisonVoice : public Z5DaxSynthVoiceBase {
    public:
        void startNote(const Z5MidiEvent& m) override
        {
            for (int k = 0; k < innerCount; ++k) {
                Z5DaxSynthVoiceBase* v = inner[k];
                const Z5MidiEvent copy = withIndex(m, k);
                v->tagUnits = 0;
                v->note = copy;
                v->finished = false;
                v->held = true;
                v->released = false;
                v->sustained = sustained;
                v->order = order;
                v->startNote(copy);
            }
        }
        void retrigger(const Z5MidiEvent& m) override
        {
            for (int k = 0; k < innerCount; ++k) {
                Z5DaxSynthVoiceBase* v = inner[k];
                const Z5MidiEvent copy = withIndex(m, k);
                v->order = order;
                v->retrigger(copy);
                takeOver(v, copy);
            }
        }
        void legato(const Z5MidiEvent& m) override
        {
            for (int k = 0; k < innerCount; ++k) {
                Z5DaxSynthVoiceBase* v = inner[k];
                const Z5MidiEvent copy = withIndex(m, k);
                v->order = order;
                v->legato(copy);
                takeOver(v, copy);
            }
        }
        void changeNote(const Z5MidiEvent& m) override
        {
            for (int k = 0; k < innerCount; ++k) {
                Z5DaxSynthVoiceBase* v = inner[k];
                const Z5MidiEvent copy = withIndex(m, k);
                v->changeNote(copy);
                takeOver(v, copy);
            }
        }
        void release(const Z5MidiEvent& off) override
        {
            for (int k = 0; k < innerCount; ++k) {
                Z5DaxSynthVoiceBase* v = inner[k];
                if (!v->held)
                    continue;
                v->held = false;
                if (!v->released && !v->sustained)
                    v->release(off);
            }
        }
        void fastRelease() override
        {
            for (int k = 0; k < innerCount; ++k) {
                Z5DaxSynthVoiceBase* v = inner[k];
                if (!v->released) {
                    v->released = true;
                    v->fastRelease();
                }
            }
        }
        void kill() override
        {
            for (int k = 0; k < innerCount; ++k) {
                Z5DaxSynthVoiceBase* v = inner[k];
                if (!v->released) {
                    v->released = true;
                    v->finished = true;
                    v->kill();
                }
            }
        }
        bool render(float* left, float* right, std::int64_t numFrames) override
        {
            lastLeft = 0.0f;
            lastRight = 0.0f;
            bool any = false;
            for (int k = 0; k < innerCount;) {
                Z5DaxSynthVoiceBase* v = inner[k];
                const bool still = v->render(left, right, numFrames);
                lastLeft += v->lastLeft;
                lastRight += v->lastRight;
                if (still) {
                    any = true;
                    ++k;
                    continue;
                }
                // Finished: back to the inner pool; the last entry takes its place and renders next.
                v->finished = true;
                manager->innerPool->releaseVoice(v);
                inner[k] = inner[innerCount - 1];
                --innerCount;
            }
            return any;
        }
        float getLevel() const override
        {
            float level = 0.0f;
            for (int k = 0; k < innerCount; ++k) {
                const float l = inner[k]->getLevel();
                if (k == 0 || l > level)
                    level = l;
            }
            return level;
        }
        bool isPlaying() const override
        {
            if (innerCount > 0)
                return inner[0]->isPlaying();
            return !finished && !released;
        }
        void setSustain(bool on) override
        {
            for (int k = 0; k < innerCount; ++k)
                inner[k]->setSustain(on);
            sustained = on;
            if (!on && !held)
                release(noteOffFor(note.data1));
        }

        int getInnerCount() const { return innerCount; }
        Z5DaxSynthVoiceBase* getInner(int k) const { return inner[k]; }

    private:
        friend class UnisonVoiceManager;

        static Z5MidiEvent withIndex(const Z5MidiEvent& m, int k)
        {
            Z5MidiEvent copy = m;
            copy.zero = static_cast<std::uint8_t>(k);
            return copy;
        }
        static void takeOver(Z5DaxSynthVoiceBase* v, const Z5MidiEvent& copy)
        {
            v->held = true;
            v->finished = false;
            v->note = copy;
        }

        UnisonVoiceManager* manager = nullptr;
        std::array<Z5DaxSynthVoiceBase*, U> inner{};
        int innerCount = 0;
    };

    explicit UnisonVoiceManager(VoicePool* inner) : innerPool(inner)
    {
        for (int i = 0; i < N; ++i) {
            unisonVoices[static_cast<std::size_t>(i)].manager = this;
            this->setVoice(i, &unisonVoices[static_cast<std::size_t>(i)]);
        }
    }

    Z5DaxSynthVoiceBase* allocateVoice() override
    {
        Z5DaxSynthVoiceBase* taken = VoicePool::allocateVoice();
        if (taken == nullptr)
            return nullptr;
        auto* voice = static_cast<UnisonVoice*>(taken);
        for (int k = 0; k < voice->innerCount; ++k)
            innerPool->releaseVoice(voice->inner[k]);
        voice->innerCount = 0;
        for (std::uint64_t k = 0; k < unisonCount; ++k)
            if (Z5DaxSynthVoiceBase* v = innerPool->allocateVoice())
                voice->inner[voice->innerCount++] = v;
        return voice;
    }

    // 1..U inner voices per note from the next note on.
    void setUnisonCount(std::uint64_t count) { unisonCount = count < 1 ? 1 : (count > U ? U : count); }
    std::uint64_t getUnisonCount() const { return unisonCount; }
    VoicePool* getInnerPool() const { return innerPool; }

private:
    VoicePool* innerPool;
    std::uint64_t unisonCount = 1;
    std::array<UnisonVoice, N> unisonVoices;
};

} // namespace Ysk::Z5M
