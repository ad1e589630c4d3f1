/*
 * Turns one note into sound: oscillator voices add into a scratch stereo pair, effect voices
 * process that pair in place, and the result is scaled by the level and the fades and added to the
 * output. start resets the state, noteOn starts the children and picks the voice that drives the
 * level, and process or renderGroup then works in pieces of at most 256 samples, both ending in
 * addLevelled. The scratch pairs are shared between voices, so a piece must be mixed down before
 * another voice takes the same slot. A note ends by a fade, by a cut, or when the declick curve
 * that follows the main envelope runs out.
 */
#include "engine/instrument/LayerVoice.h"

#include "dsp/oscillators/VSimd.h"
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/voices/ModulationLink.h"
#include "framework/voices/ModulationLinksModel.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// "Fadein" v lasts v³ × this many seconds.
constexpr float kFadeinSeconds = VorLayer::kFadeinSeconds;

// The per-sample fade step of a fade over `inverseMs` (1 / time in ms) at `sampleRate`.
float fadeRateFor(float inverseMs, float sampleRate)
{
    // A zero or negative input gives step 0, which also keeps the division below from meaning
    // anything for an unset sample rate. A 4 ms fade at 48 kHz has inverse 0.25, so the step is
    // 1000 × 0.25 / 48000, about 0.0052, or 192 samples from 1 to 0.
    if (inverseMs <= 0.0f || sampleRate <= 0.0f)
        return 0.0f;
    return LayerVoice::kMillisecondsPerSecond * inverseMs / sampleRate;
}

// out[i] += in[i] × gain for `count` samples, four at a time.
void addScaled(float* out, const float* in, float gain, int count)
{
    using Vudarar::Dsp::Float4;
    constexpr int kWidth = 4;
    const Float4 g = Vudarar::Dsp::splat(gain);
    int i = 0;
    for (; i + kWidth <= count; i += kWidth) {
        Float4 a, b;
        // The copies through memcpy let `out` and `in` start at any float: addLevelled may pass
        // pointers that are not on a four-float boundary.
        std::memcpy(&a, out + i, sizeof(a));
        std::memcpy(&b, in + i, sizeof(b));
        a += b * g;
        std::memcpy(out + i, &a, sizeof(a));
    }
    // Takes the last one to three samples when `count` is not a multiple of four; with count 10
    // the loop above does 8 and this one 2.
    for (; i < count; ++i)
        out[i] += in[i] * gain;
}

// The result is null when the layer's owner is missing or is not a VorInstrument, and
// getInstrumentModulatorsStack hands that null on to its callers.
std::unique_ptr<ChildModules> instrumentModulatorsOf(VorLayer* layer)
{
    auto* instrument = dynamic_cast<VorInstrument*>(layer->getOwnerInstrument());
    if (instrument == nullptr)
        return nullptr;
    return std::make_unique<ChildModulesOf<VorModulator>>(instrument->getModulators());
}

} // namespace

// ---- Buffers

LayerVoiceBuffers::LayerVoiceBuffers()
    : storage(new float[static_cast<std::size_t>(kCapacity * kChannels * (kNumMixPairs + 1))]())
{
    // One zeroed block holds all pairs, channel after channel: slot 1, channel 1 starts at (1 × 2
    // + 1) × 256 = 768. The feedback pair lies behind the last mix slot, which is why the
    // allocation counts kNumMixPairs + 1 pairs.
    for (int c = 0; c < kChannels; ++c) {
        for (int slot = 0; slot < kNumMixPairs; ++slot)
            mixPointers[static_cast<std::size_t>(slot)][static_cast<std::size_t>(c)] =
                storage.get() + (slot * kChannels + c) * kCapacity;
        feedbackPointers[static_cast<std::size_t>(c)] = storage.get() + (kNumMixPairs * kChannels + c) * kCapacity;
    }
}

void LayerVoiceBuffers::clear(float** pair, int count)
{
    for (int c = 0; c < kChannels; ++c)
        std::memset(pair[c], 0, sizeof(float) * static_cast<std::size_t>(count));
}

// ---- Construction

LayerVoice::LayerVoice(Vudarar::VoiceOwner* owner, LayerVoiceBuffers* buffers)
    : MacroVoice<VorPlugin::VorVoice>(owner),
      layer(static_cast<VorLayer*>(static_cast<VorPlugin*>(owner))),
      buffers(buffers),
      oscs(layer->getOscs()),
      voiceEffects(layer->getVoiceEffects()),
      voiceModulators(layer->getVoiceModulators()),
      layerModulators(layer->getLayerModulators()),
      instrumentModulators(instrumentModulatorsOf(layer))
{
    updateStealFadeRate();
}

LayerVoice::~LayerVoice() = default;

void LayerVoice::updateStealFadeRate()
{
    // The step depends on both the setting and the sample rate, so it is worked out again at
    // construction, at each start and on a rate change.
    defaultFadeStep = fadeRateFor(layer->getLayerSettings().stealVoiceFadeOutInverse, layer->getSampleRate());
}

void LayerVoice::setSampleRate(float rate)
{
    // updateStealFadeRate reads the layer's rate and not `rate`, so the layer must already hold
    // the new value when this is called.
    MacroVoice<VorPlugin::VorVoice>::setSampleRate(rate);
    updateStealFadeRate();
}

// ---- Start, note-on and note-off

void LayerVoice::start()
{
    voiceCost = layer->getVoiceCost();
    updateStealFadeRate();
    MacroVoice<VorPlugin::VorVoice>::start();
    // The level stays 0 until noteOn sets it, so a setFadeRate that arrives in between ends the
    // voice at once instead of fading silence.
    level = 0.0f;
    levelTarget = 0.0f;
    levelRampLeft = 0;
    declickLeft = 0;
    declickDone = false;
    releaseFadeQuartic = false;
    // Clears what the previous note of this pooled voice left behind; otherwise an early cut would
    // send the old note's samples to the declick tail.
    lastLeft = 0.0f;
    lastRight = 0.0f;
}

void LayerVoice::startNoteFadeIn()
{
    // The value is read only if the voice has that many modulation values; without it the note
    // starts with no fade-in.
    const float v = getNumModulationValues() > VorLayer::kFadeinParameter
        ? getModulationValue(VorLayer::kFadeinParameter)
        : 0.0f;
    // The cube gives short times finer control: v = 0.5 makes 0.125 × 0.1 s = 12.5 ms, which at
    // 44.1 kHz is 551 samples after truncation.
    const auto samples = static_cast<std::int32_t>(layer->getSampleRate() * v * v * v * kFadeinSeconds);
    fadeInTarget = 1.0f;
    fadeInGain = 0.0f;
    fadeInSamplesLeft = samples;
    // A fade shorter than one sample counts as none: the gain is 1 from the start and the division
    // below never sees zero.
    if (samples <= 0) {
        fadeInSamplesLeft = 0;
        fadeInGain = 1.0f;
        fadeInStep = 0.0f;
    } else {
        fadeInStep = (1.0f - fadeInGain) / static_cast<float>(samples);
    }
}

void LayerVoice::noteOn(int channel, int note, int velocity)
{
    startNoteFadeIn();
    // Forgets the last note's envelope voice before the children start, so that a layer without a
    // main envelope now does not follow a stale pointer.
    mainEnvelopeVoice = nullptr;
    VorPlugin::VorVoice::noteOn(channel, note, velocity);
    startChildVoices(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(note),
                     static_cast<std::uint8_t>(velocity), this);

    // Looks up this note's own voice of the main envelope by comparing modules. It has to follow
    // startChildVoices, which fills the modulator list; without an envelope the pointer stays null
    // and the level rests at 1.
    VorModulator* envelope = layer->getMainEnvelope();
    const ChildList& modulators = getChildren(kModulatorList);
    for (std::size_t i = 0; envelope != nullptr && i < modulators.size(); ++i)
        if (modulators[i]->getModule() == envelope)
            mainEnvelopeVoice = modulators[i];

    // Begins at the envelope's present output, so the first chunk does not glide up from 0 and
    // soften the attack.
    level = 1.0f;
    if (mainEnvelopeVoice != nullptr)
        if (Vudarar::ModulationSource* source = asModulationSource(mainEnvelopeVoice))
            level = source->getOutputValue(0);
    levelTarget = level;
    levelRampLeft = 0;
    levelStep = 0.0f;
    declickLeft = 0;
    declickDone = false;
    releaseFadeQuartic = false;

    // Zone 0 means no exclusive zone. A note that started no oscillator voice makes no sound here,
    // so it does not silence the other layers of its zone.
    if (layer->getExclusiveZone() != 0 && !getChildren(kOscillatorList).empty())
        if (IVorInstrument* instrument = layer->getOwnerInstrument())
            instrument->stopOtherLayersOfZone(layer);
}

void LayerVoice::noteOff(int channel, int note, int velocity)
{
    VorPlugin::VorVoice::noteOff(channel, note, velocity);
    noteOffChildren(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(note),
                    static_cast<std::uint8_t>(velocity));
    // With a main envelope the release belongs to that envelope: addLevelled follows it down and
    // starts the declick when it finishes. The fade below is for notes that have none.
    if (mainEnvelopeVoice != nullptr)
        return;
    const VorLayer::LayerSettings& settings = layer->getLayerSettings();
    if (settings.noEnvFadeoutTimeMs != 0.0f) {
        // A fade already under way (a steal, a fade-in) keeps its curve: the gain goes on from where it is.
        releaseFadeQuartic = fadeStep == 0.0f;
        // Comes after the flag is set, because this call may change the fadeStep the flag is
        // judged by. With fast voice stealing it cuts the voice and leaves the decay to the
        // layer's tail.
        setFadeRate(fadeRateFor(settings.noEnvFadeoutInverse, layer->getSampleRate()));
    }
}

void LayerVoice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restored)
{
    Vudarar::IVoice::setNoteAndVelocity(newNote, newVelocity);
    ChildList& oscillators = lists[kOscillatorList];
    // Oscillators are walked here because they need `restored`, which the two-argument form cannot
    // carry; effects get the plain form.
    for (std::size_t i = 0; i < oscillators.size(); ++i)
        static_cast<VorOsc::OscVoice*>(oscillators[i])->setNoteAndVelocity(newNote, newVelocity, restored);
    ChildList& effects = lists[kEffectList];
    for (std::size_t i = 0; i < effects.size(); ++i)
        effects[i]->setNoteAndVelocity(newNote, newVelocity);
    ChildList& modulators = lists[kModulatorList];
    for (std::size_t i = 0; i < modulators.size(); ++i) {
        // Voices in this list need not be a ModulatorVoice, so the cast is checked and the others
        // are told only the note and velocity.
        if (auto* modulator = dynamic_cast<VorModulator::ModulatorVoice*>(modulators[i]))
            modulator->setNoteAndVelocity(newNote, newVelocity, restored);
        else
            modulators[i]->setNoteAndVelocity(newNote, newVelocity);
    }
}

// ---- Fades

void LayerVoice::setFadeRate(float rate)
{
    // A silent voice has nothing to fade, and rate 0 frees it sooner than a fade over silence
    // would.
    if (level == 0.0f)
        rate = 0.0f;
    if (!layer->isFastVoiceStealing()) {
        Vudarar::IVoiceWithFadeout::setFadeRate(rate);
        return;
    }
    // A second request must not add to the tail again, or the same last samples would be heard
    // twice.
    if (fadeFinished)
        return;
    fadeFinished = true;
    fadeGain = 0.0f;
    fadeStep = 0.0f;
    // A zero rate would leave a tail that never decays: the voice is simply cut.
    if (rate > 0.0f) {
        // These samples already carry level and fade gains, so the tail continues from what the
        // voice last put into the output and the cut makes no step.
        const float last[2] = { lastLeft, lastRight };
        layer->addToDeclickTail(last, rate);
    }
}

void LayerVoice::resetFade()
{
    Vudarar::IVoiceWithFadeout::resetFadeout();
    fadeStep = 0.0f;
    declickLeft = 0;
    // Left set with declickLeft at 0, this flag would make addLevelled finish the restored voice
    // at the end of its next chunk.
    declickDone = false;
    releaseFadeQuartic = false;
    MacroVoice<VorPlugin::VorVoice>::resetFadeout();
    const VorLayer::LayerSettings& settings = layer->getLayerSettings();
    // A restored voice jumps back to full fade gain unless this time is set; the fade-in starts
    // after the resets above, which would otherwise wipe out its step.
    if (settings.restoredVoiceFadeinTimeMs != 0.0f) {
        const float rate = fadeRateFor(settings.restoredVoiceFadeinInverse, layer->getSampleRate());
        if (rate > 0.0f)
            startFadeIn(rate);
    }
}

// ---- Render

bool LayerVoice::render(float**, float** outputs, int start, int length) { return process(outputs, start, length); }

// A voice that ends inside the span still answers true: its last samples are part of the
// layer's output, and the manager frees it at its next render.
bool LayerVoice::process(float** outputs, int offset, int count)
{
    if (isFinished())
        return false;
    if (buffers == nullptr || getChildren(kOscillatorList).empty())
        return false;
    // A voice may still hold a slot from an earlier group render; on its own it uses slot 0. A
    // span of 600 samples is then rendered as 256, 256 and 88.
    mixSlot = 0;
    while (count > 0) {
        const int piece = std::min(count, LayerVoiceBuffers::kCapacity);
        renderChunk(outputs, offset, piece);
        offset += piece;
        count -= piece;
        if (isFinished())
            break;
    }
    return true;
}

// Makes the same tests as process, so a caller can pick the voices of a group before anything is
// rendered.
bool LayerVoice::willRender() const
{
    return !isFinished() && buffers != nullptr && !lists[kOscillatorList].empty();
}

bool LayerVoice::rendersApart() const
{
    for (const ChildList* list : { &lists[kOscillatorList], &lists[kEffectList], &lists[kModulatorList] })
        for (std::size_t i = 0; i < list->size(); ++i)
            if (!(*list)[i]->getModule()->rendersVoicesApart())
                return false;
    // Feedback runs through the single feedback pair inside renderOscillatorAt, a path that a
    // module's group render does not take, so one such oscillator keeps the whole voice out of
    // groups.
    const ChildList& oscillators = lists[kOscillatorList];
    for (std::size_t i = 0; i < oscillators.size(); ++i)
        if (oscillators[i]->getFeedbackVoice() != nullptr)
            return false;
    return true;
}

bool LayerVoice::sharesStagesWith(const LayerVoice& other) const
{
    for (int which : { kOscillatorList, kEffectList, kModulatorList }) {
        const ChildList& mine = lists[which];
        const ChildList& theirs = other.lists[which];
        if (mine.size() != theirs.size())
            return false;
        // Order counts, since renderGroupPiece pairs children by index. Dropping A from [A, B, C]
        // leaves [C, B], which no longer matches a voice holding [B, C].
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (mine[i]->getModule() != theirs[i]->getModule())
                return false;
    }
    return true;
}

bool LayerVoice::renderOscillatorAt(std::size_t i, int count)
{
    ChildList& oscillators = lists[kOscillatorList];
    auto* osc = static_cast<VorOsc::OscVoice*>(oscillators[i]);
    // A skipped oscillator counts as alive: it adds nothing to this piece but stays in the list
    // for later ones.
    if (osc->shouldSkipRendering())
        return true;
    // Pitch changes only raise the flag, so several of them before a piece cost one setPitch. The
    // flag is cleared first, so a change flagged during the call is kept for the next piece.
    if (osc->pitchDirty) {
        osc->pitchDirty = false;
        osc->setPitch(osc->getNote(), osc->getKeytrackValue(osc->getNote()));
    }
    float** mix = mixPair();
    bool alive = true;
    VorPlugin::VorVoice* feedback = osc->getFeedbackVoice();
    if (feedback != nullptr && !feedback->getModule()->isBypassed()) {
        // The feedback voice works in place, so the oscillator gets a pair of its own; on the mix
        // pair it would also process the oscillators already added there. A bypassed feedback
        // voice takes the direct path below.
        float** pair = buffers->feedback();
        LayerVoiceBuffers::clear(pair, count);
        alive = osc->render(nullptr, pair, 0, count);
        feedback->render(pair, pair, 0, count);
        for (int c = 0; c < LayerVoiceBuffers::kChannels; ++c)
            for (int s = 0; s < count; ++s)
                mix[c][s] += pair[c][s];
    } else {
        alive = osc->render(nullptr, mix, 0, count);
    }
    // The oscillator leaves after its output has been mixed, so the samples it made in its last
    // piece are still heard.
    if (!alive)
        dropOscillatorAt(i);
    return alive;
}

void LayerVoice::dropOscillatorAt(std::size_t i)
{
    ChildList& oscillators = lists[kOscillatorList];
    VorPlugin::VorVoice* osc = oscillators[i];
    // Moving the last entry into the gap avoids shifting the list but changes its order. Callers
    // must look at index `i` again, as it now holds an oscillator that may not have rendered yet.
    oscillators[i] = oscillators.back();
    oscillators.pop_back();
    releaseChild(osc);
}

void LayerVoice::renderOscillatorsFrom(std::size_t first, int count)
{
    std::size_t i = first;
    // The index advances only past a living oscillator; after a drop it stays for the one moved
    // in. The size is read anew each round because the list can shrink.
    while (i < lists[kOscillatorList].size())
        if (renderOscillatorAt(i, count))
            ++i;
}

void LayerVoice::renderModulators(int count)
{
    // Modulator voices produce no audio; their processing call ends what lasts one span (a pulse).
    float** mix = mixPair();
    ChildList& modulators = lists[kModulatorList];
    for (std::size_t m = 0; m < modulators.size(); ++m)
        modulators[m]->render(mix, mix, 0, count);
}

void LayerVoice::renderChildren(int count)
{
    float** mix = mixPair();
    // Oscillators add to the pair, so leftovers from the previous piece or voice would be heard
    // without this. Effects must then wait for the whole sum, and modulators come last.
    LayerVoiceBuffers::clear(mix, count);
    renderOscillatorsFrom(0, count);
    ChildList& effects = lists[kEffectList];
    for (std::size_t e = 0; e < effects.size(); ++e)
        effects[e]->render(mix, mix, 0, count);
    renderModulators(count);
}

void LayerVoice::renderChunk(float** outputs, int offset, int count)
{
    renderChildren(count);
    addLevelled(outputs, offset, count);
}

void LayerVoice::addLevelled(float** outputs, int offset, int count)
{
    float** mix = mixPair();

    // The envelope's value moves once per control tick: the level glides to each new value
    // over one control period, however the blocks split the samples. Once the envelope has
    // finished, the declick curve takes the level to silence.
    float target = 1.0f;
    if (mainEnvelopeVoice != nullptr)
        if (Vudarar::ModulationSource* source = asModulationSource(mainEnvelopeVoice))
            target = source->getOutputValue(0);
    // declickDone is set when the curve starts, not when it ends, so a finished envelope starts it
    // once per note.
    if (!declickDone && declickLeft == 0 && mainEnvelopeVoice != nullptr && mainEnvelopeVoice->isFinished())
        startNoteEndDeclick();
    // A new target in mid-glide starts a fresh ramp from the current level, so there is no jump.
    // From 1 to 0.5 over a period of 64 samples the step is -0.0078125; the minimum of 1 keeps the
    // division defined.
    if (declickLeft == 0 && !declickDone && target != levelTarget) {
        const std::uint32_t period = std::max<std::uint32_t>(layer->getControlPeriod(), 1);
        levelTarget = target;
        levelRampLeft = period;
        levelStep = (target - level) / static_cast<float>(period);
    }

    float addedLeft = 0.0f;
    float addedRight = 0.0f;
    for (int i = 0; i < count; ++i) {
        // Once nothing glides or fades, the gain holds for the rest of the chunk.
        if (declickLeft == 0 && levelRampLeft == 0 && fadeInSamplesLeft <= 0 && fadeStep == 0.0f) {
            // The held gain allows the vector path for the rest of the chunk, which may begin at
            // any `i`. A voice cut or faded out adds silence.
            const float gain = fadeFinished ? 0.0f : level;
            const float* mixLeft = mix[0];
            const float* mixRight = mix[1];
            float* left = outputs[0] + offset;
            float* right = outputs[1] + offset;
            addScaled(left + i, mixLeft + i, gain, count - i);
            addScaled(right + i, mixRight + i, gain, count - i);
            addedLeft = mixLeft[count - 1] * gain;
            addedRight = mixRight[count - 1] * gain;
            break;
        }
        // Counting down before the division makes the last sample exactly 0. With 240 samples, the
        // one that leaves 120 has x = 0.5 and so an eighth of the starting level.
        if (declickLeft > 0) {
            --declickLeft;
            const float x = static_cast<float>(declickLeft) / static_cast<float>(declickLength);
            level = declickFrom * x * x * x;
        } else if (levelRampLeft > 0) {
            --levelRampLeft;
            // The last step takes the target itself, so rounding in the repeated additions cannot
            // build up from ramp to ramp.
            level = levelRampLeft == 0 ? levelTarget : level + levelStep;
        }
        float gain = level;
        if (fadeInSamplesLeft > 0) {
            --fadeInSamplesLeft;
            // Measured back from the target, so the last sample lands on it exactly: over 4
            // samples the gain is 0.25, 0.5, 0.75, 1.
            fadeInGain = fadeInTarget - static_cast<float>(fadeInSamplesLeft) * fadeInStep;
            gain *= fadeInGain;
        }
        if (fadeStep != 0.0f) {
            const float faded = nextFadeGain();
            // Squaring the fade gain turns its square curve into the fourth power: at half way
            // 0.25 becomes 0.0625.
            gain *= releaseFadeQuartic ? faded * faded : faded;
        } else if (fadeFinished)
            gain = 0.0f;
        addedLeft = mix[0][i] * gain;
        addedRight = mix[1][i] * gain;
        outputs[0][offset + i] += addedLeft;
        outputs[1][offset + i] += addedRight;
    }
    // Kept for setFadeRate, which hands them to the layer's declick tail if the voice is cut
    // before the next chunk.
    lastLeft = addedLeft;
    lastRight = addedRight;

    // Both conditions together mean the curve has started and run out. If that happens inside the
    // chunk, the level is already 0 and the remaining samples are silent.
    if (declickDone && declickLeft == 0)
        fadeFinished = true;
}

// ---- Group render

void LayerVoice::renderGroup(LayerVoice* const* voices, int count, float** outputs, int offset, int length)
{
    LayerVoice* live[VoiceGroup::kMaxVoices];
    int numLive = 0;
    for (int v = 0; v < count && v < VoiceGroup::kMaxVoices; ++v) {
        // Each voice gets its own pair because all of them hold unfinished mixes at once. The slot
        // stays with the voice when finished ones are removed from `live`, so pairs never collide;
        // voices beyond kMaxVoices are not rendered.
        voices[v]->mixSlot = v;
        live[numLive++] = voices[v];
    }
    while (length > 0 && numLive > 0) {
        const int piece = std::min(length, LayerVoiceBuffers::kCapacity);
        // An oscillator that ended in the last piece leaves its voice's lists unlike the
        // others': from there on every voice renders on its own, in order.
        bool aligned = true;
        for (int v = 1; v < numLive; ++v)
            aligned = aligned && live[v]->sharesStagesWith(*live[0]);
        if (!aligned) {
            for (int v = 0; v < numLive; ++v)
                live[v]->process(outputs, offset, length);
            return;
        }
        renderGroupPiece(live, numLive, piece);
        // Adding in list order keeps the floating-point sums equal to those of voices rendered one
        // after another.
        for (int v = 0; v < numLive; ++v)
            live[v]->addLevelled(outputs, offset, piece);
        offset += piece;
        length -= piece;
        int kept = 0;
        for (int v = 0; v < numLive; ++v)
            if (!live[v]->isFinished())
                live[kept++] = live[v];
        numLive = kept;
    }
}

void LayerVoice::renderGroupPiece(LayerVoice* const* voices, int count, int length)
{
    for (int v = 0; v < count; ++v)
        LayerVoiceBuffers::clear(voices[v]->mixPair(), length);

    // Oscillators, index by index while every voice's list still matches; a voice whose
    // oscillator ends renders the rest of its list on its own, as its loop would.
    bool inStage[VoiceGroup::kMaxVoices];
    // Marks the voices whose oscillator list is still untouched in this piece. The oscillator
    // count below is taken before any drop, and a voice that loses one leaves the stages, so index
    // `i` stays valid for those that remain.
    for (int v = 0; v < count; ++v)
        inStage[v] = true;
    const std::size_t numOscillators = voices[0]->lists[kOscillatorList].size();
    for (std::size_t i = 0; i < numOscillators; ++i) {
        VoiceGroup group;
        int members[VoiceGroup::kMaxVoices];
        bool together = true;
        for (int v = 0; v < count; ++v) {
            if (!inStage[v])
                continue;
            auto* osc = static_cast<VorOsc::OscVoice*>(voices[v]->lists[kOscillatorList][i]);
            // One voice that wants to skip sends this whole stage down the individual path, where
            // renderOscillatorAt makes that decision per voice.
            together = together && !osc->shouldSkipRendering();
            members[group.count] = v;
            group.voices[group.count] = osc;
            group.buffers[group.count] = voices[v]->mixPair();
            group.alive[group.count] = true;
            ++group.count;
        }
        if (group.count == 0)
            break;
        if (together) {
            // The group render bypasses renderOscillatorAt, so pending pitch changes must be
            // settled here first.
            for (int g = 0; g < group.count; ++g) {
                auto* osc = static_cast<VorOsc::OscVoice*>(group.voices[g]);
                if (osc->pitchDirty) {
                    osc->pitchDirty = false;
                    osc->setPitch(osc->getNote(), osc->getKeytrackValue(osc->getNote()));
                }
            }
            // A module that answers false must have rendered nothing, as each voice then renders
            // the same oscillator itself and would otherwise add it twice.
            together = group.count > 1 && group.voices[0]->getModule()->renderVoiceGroup(group, 0, length);
        }
        for (int g = 0; g < group.count; ++g) {
            LayerVoice* voice = voices[members[g]];
            const bool alive = together ? group.alive[g] : voice->renderOscillatorAt(i, length);
            if (alive)
                continue;
            // Only the group path still has to remove the oscillator; renderOscillatorAt has
            // already done so.
            if (together)
                voice->dropOscillatorAt(i);
            inStage[members[g]] = false;
            // Starts at `i`, not `i` + 1, because the drop moved an oscillator that has not
            // rendered yet into this place.
            voice->renderOscillatorsFrom(i, length);
        }
    }

    // Effects wait until every voice has finished its oscillators, including those that left the
    // stages early. No effect is dropped here, so indexes match across the voices.
    const std::size_t numEffects = voices[0]->lists[kEffectList].size();
    for (std::size_t e = 0; e < numEffects; ++e) {
        VoiceGroup group;
        for (int v = 0; v < count; ++v) {
            group.voices[group.count] = voices[v]->lists[kEffectList][e];
            group.buffers[group.count] = voices[v]->mixPair();
            ++group.count;
        }
        if (group.count > 1 && group.voices[0]->getModule()->renderVoiceGroup(group, 0, length))
            continue;
        for (int v = 0; v < count; ++v)
            group.voices[v]->render(group.buffers[v], group.buffers[v], 0, length);
    }

    for (int v = 0; v < count; ++v)
        voices[v]->renderModulators(length);
}

void LayerVoice::startNoteEndDeclick()
{
    const float samples = layer->getSampleRate() * kNoteEndDeclickMs / kMillisecondsPerSecond;
    // At 44.1 kHz, 5 ms is 220.5 samples, cut to 220; the minimum of 1 keeps the division in
    // addLevelled defined at very low rates.
    declickLength = std::max<std::uint32_t>(static_cast<std::uint32_t>(samples), 1);
    declickLeft = declickLength;
    declickFrom = level;
    declickDone = true;
    // Cancels a glide in progress, so the curve alone moves the level, starting from wherever the
    // glide had brought it.
    levelRampLeft = 0;
    levelStep = 0.0f;
    levelTarget = 0.0f;
}

// ---- Layer-wide offsets

IVorLayer::OscillatorOffsets LayerVoice::getOscillatorOffsets() const
{
    return VorLayer::LayerGlobalOscParameters::offsetsFor(layer->getLayerSettings(), globalOscVoice);
}

float LayerVoice::getGlobalPitchOffset() const { return getOscillatorOffsets().pitch; }

float LayerVoice::getGlobalTransposeOffset() const { return getOscillatorOffsets().transpose; }

float LayerVoice::getGlobalFineTune() const { return getOscillatorOffsets().tune; }

void LayerVoice::refreshOscillatorPitch()
{
    ChildList& oscillators = lists[kOscillatorList];
    for (std::size_t i = 0; i < oscillators.size(); ++i)
        static_cast<VorOsc::OscVoice*>(oscillators[i])->onPitchSourcesChanged();
}

void LayerVoice::layerWideValueChanged(int index)
{
    ChildList& oscillators = lists[kOscillatorList];
    for (std::size_t i = 0; i < oscillators.size(); ++i) {
        auto* osc = static_cast<VorOsc::OscVoice*>(oscillators[i]);
        // Pitch shift has its own recalculation; every other index is treated as a change of the
        // pitch offset.
        if (index == VorOsc::kPitchShiftParameter)
            osc->updatePitchShift();
        else
            osc->updatePitchOffset();
    }
}

// ---- Child voices

const Vudarar::ModulationLinksModel* LayerVoice::getModulationLinksOf(VorPlugin* modulator)
{
    auto* source = dynamic_cast<VorModulator*>(modulator);
    return source != nullptr ? &source->getLinks() : nullptr;
}

bool LayerVoice::isAllNotesOffInProgress() { return layer->isAllNotesOffInProgress(); }

void LayerVoice::startChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity,
                                  Vudarar::IVoice* parent)
{
    // The layer-wide voice starts before the other children, so an oscillator that asks for the
    // offsets while starting gets this note's values and not those of the last.
    globalOscVoice = nullptr;
    if (VorLayer::LayerGlobalOscParameters* layerWide = layer->getGlobalOscParameters()) {
        Vudarar::IVoice* started = layerWide->startVoice(note, velocity, channel, parent);
        globalOscVoice = static_cast<VorPlugin::VorVoice*>(started);
        // If startVoice already made `parent` the listener, the voice is not announced a second
        // time.
        if (globalOscVoice != nullptr && globalOscVoice->getListener() != parent) {
            globalOscVoice->setListener(parent);
            if (parent != nullptr)
                parent->onChildVoiceStarted(globalOscVoice);
        }
    }
    MacroVoice<VorPlugin::VorVoice>::startChildVoices(channel, note, velocity, parent);
}

void LayerVoice::noteOffChildren(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
{
    MacroVoice<VorPlugin::VorVoice>::noteOffChildren(channel, note, velocity);
    // This voice is kept in its own pointer beside the child lists, so note-off, unlinking and
    // linking are each passed on to it separately.
    if (globalOscVoice != nullptr)
        globalOscVoice->noteOff(channel, note, velocity);
}

void LayerVoice::releaseChildVoices()
{
    MacroVoice<VorPlugin::VorVoice>::releaseChildVoices();
    if (VorPlugin::VorVoice* global = globalOscVoice) {
        // The pointer is cleared and the listener detached before the release, so nothing done
        // while releasing can reach this voice through either.
        globalOscVoice = nullptr;
        global->setListener(nullptr);
        global->releaseToManager();
    }
    // This pointer only refers to a voice from the modulator list, which the base call has just
    // released.
    mainEnvelopeVoice = nullptr;
}

void LayerVoice::unlinkChildModulations()
{
    MacroVoice<VorPlugin::VorVoice>::unlinkChildModulations();
    if (globalOscVoice != nullptr)
        globalOscVoice->removeAllLinks();
}

void LayerVoice::linkChildModulations()
{
    MacroVoice<VorPlugin::VorVoice>::linkChildModulations();
    if (globalOscVoice != nullptr)
        globalOscVoice->applyModulations();
}

void LayerVoice::onChildVoiceDeleted(Vudarar::IVoice* child)
{
    // Both pointers are plain references without ownership; clearing them keeps later renders and
    // note-offs from using a voice that is gone.
    MacroVoice<VorPlugin::VorVoice>::onChildVoiceDeleted(child);
    if (child == globalOscVoice)
        globalOscVoice = nullptr;
    if (child == mainEnvelopeVoice)
        mainEnvelopeVoice = nullptr;
}

void LayerVoice::onChildVoiceStopped(Vudarar::IVoice* child)
{
    MacroVoice<VorPlugin::VorVoice>::onChildVoiceStopped(child);
    if (child == globalOscVoice)
        globalOscVoice = nullptr;
    if (child == mainEnvelopeVoice)
        mainEnvelopeVoice = nullptr;
}

VorPlugin::VorVoice* LayerVoice::findVoiceOf(std::uint64_t instanceNumber)
{
    // The layer-wide voice is checked first, as it has its own pointer; other instance numbers go
    // to the child search.
    if (globalOscVoice != nullptr && globalOscVoice->getModule()->getInstanceNumber() == instanceNumber)
        return globalOscVoice;
    return findChildVoice(instanceNumber);
}
