/*
 * Checks how a layer voice shapes, renders and ends a note, and how it starts and steers its child
 * voices. A test builds a layer through the fixture, sets parameters or adds plugins, and then
 * starts a note, because the voice takes its children and its starting level at note-on. It calls
 * process() on the voice directly, in spans of its own choosing; the test oscillator is constant,
 * so the samples read out the voice's gain. The later tests look at the children, the link pool
 * and the layer-wide oscillator values instead of the sound.
 */
#include "engine/instrument/LayerGlobalOscParameters.h"
#include "engine/model/kinds/HeaderModulators.h"
#include "engine/model/registry/PluginFactory.h"
#include "tests/support/LayerVoiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace Felu::Test;
using Vor::PluginFactory;
using Vor::VorValuePulse;

namespace {

// Six semitones as a frequency ratio: 2^(6/12), the square root of 2.
constexpr float kHalfOctave = 1.41421356f;
// The note-end declick at the fixture's 44.1 kHz, in samples.
constexpr int kDeclick44100 = static_cast<int>(44100.0f * LayerVoice::kNoteEndDeclickMs / 1000.0f);
// The last samples of a note's end lie this far below its level (-60 dB).
constexpr float kDeclickEndBelow = 1e-3f;
// Short against both fades under test: in a 132-sample fourth-power fade, 16 samples before the
// end the gain is about (16/132)^4 = 0.0002, well under the limit.
constexpr int kDeclickEndFrames = 16;

// Adds render helpers to the fixture. They answer the left channel only; the right buffer is there
// because process() takes a pair of outputs.
class LayerVoiceTest : public LayerVoiceFixture {
protected:
    // Renders the voice sample by sample until it ends (at most `limit`); answers the left samples.
    static std::vector<float> renderVoice(LayerVoice& voice, int limit)
    {
        std::vector<float> left(static_cast<std::size_t>(limit)), right(static_cast<std::size_t>(limit));
        float* outputs[2] = { left.data(), right.data() };
        int i = 0;
        // process() still returns true for the span a sounding voice ends in and false on the next
        // call, so i counts the samples of the note. A voice that goes on leaves i at limit.
        while (i < limit && voice.process(outputs, i, 1))
            ++i;
        left.resize(static_cast<std::size_t>(i));
        return left;
    }
    // Renders the frames in equal pieces and ignores whether the voice ended, so samples after an
    // end keep the 0 the buffers start with. The frames must be a multiple of pieces: 4480 in 70
    // gives 64 each, while a remainder would stay unrendered.
    static std::vector<float> renderSpan(LayerVoice& voice, int frames, int pieces)
    {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
        float* outputs[2] = { left.data(), right.data() };
        const int piece = frames / pieces;
        for (int p = 0; p < pieces; ++p)
            voice.process(outputs, p * piece, piece);
        return left;
    }
    // Answers null for an index past the last child. The cast is unchecked and relies on the
    // oscillator list holding oscillator voices.
    static VorOsc::OscVoice* oscChild(LayerVoice& voice, std::size_t index = 0)
    {
        const auto& children = voice.getChildren(MacroVoiceBase::kOscillatorList);
        return index < children.size() ? static_cast<VorOsc::OscVoice*>(children[index]) : nullptr;
    }
};

} // namespace

TEST_F(LayerVoiceTest, RendersWithFadeInLevelAndFadeAt44100)
{
    // One row of the table. setUp runs before note-on, for values the voice reads when it starts;
    // check runs on the started voice. The envelope pointer is null unless withEnvelope is set.
    struct Case {
        const char* name;
        std::function<void(VorLayer&, LvEnvelope*)> setUp;
        bool withEnvelope;
        std::function<void(VorLayer&, LayerVoice&, LvEnvelope*)> check;
    };
    const std::vector<Case> cases = {
        { "Fadein 0 plays at full gain at once", [](VorLayer&, LvEnvelope*) {}, false,
          [](VorLayer&, LayerVoice& voice, LvEnvelope*) {
              const std::vector<float> left = renderSpan(voice, 64, 1);
              // The test oscillator gives 1 on the left and 0.5 on the right, so a left sample of
              // 1 means a gain of 1.
              EXPECT_FLOAT_EQ(left[0], 1.0f);
              EXPECT_FLOAT_EQ(voice.getLastRight(), 0.5f);
          } },
        { "Fadein 1 ramps linearly over 4410 samples",
          [](VorLayer& layer, LvEnvelope*) { layer.setParameter(VorLayer::kFadeinParameter, 1.0f); }, false,
          [](VorLayer&, LayerVoice& voice, LvEnvelope*) {
              // Sample i has the gain (i + 1) / 4410: index 2204 gives 2205 / 4410 = 0.5 and index
              // 4409 reaches 1. The 70 pieces of 64 samples run past the end of the ramp, so the
              // last sample shows that the gain then holds.
              const std::vector<float> left = renderSpan(voice, 4480, 70);
              EXPECT_NEAR(left[0], 1.0f / 4410.0f, 1e-5f);
              EXPECT_NEAR(left[2204], 0.5f, 1e-4f);
              EXPECT_NEAR(left[4409], 1.0f, 1e-4f);
              EXPECT_FLOAT_EQ(left[4479], 1.0f);
          } },
        { "no envelope fades over noEnvFadeoutTimeMs after note-off, its last samples below -60 dB",
          [](VorLayer&, LvEnvelope*) {}, false,
          [](VorLayer&, LayerVoice& voice, LvEnvelope*) {
              renderSpan(voice, 64, 1);
              voice.noteOff(0, kC, 0);
              const std::vector<float> left = renderVoice(voice, 1000);
              // 3 ms at 44.1 kHz are 132.3 samples; the margin of 1 leaves the rounding open.
              EXPECT_NEAR(static_cast<int>(left.size()), 132, 1);
              // The fade falls linearly by kThreeMsRate a sample and the gain is its fourth power.
              // Index 9 is the tenth sample, so ten steps have been taken.
              const float g = 1.0f - 10.0f * kThreeMsRate;
              EXPECT_NEAR(left[9], g * g * g * g, 1e-4f);
              EXPECT_TRUE(voice.isFinished());
              // Looks for the last sample that sounds, so that the check covers the real end of
              // the fade and not the zeros behind it.
              int last = -1;
              for (int i = 0; i < static_cast<int>(left.size()); ++i)
                  if (left[static_cast<std::size_t>(i)] != 0.0f)
                      last = i;
              // Keeps the loop below from starting at a negative index if the voice fell silent
              // too early.
              ASSERT_GE(last, kDeclickEndFrames);
              for (int i = last - kDeclickEndFrames + 1; i <= last; ++i)
                  EXPECT_LT(std::fabs(left[static_cast<std::size_t>(i)]), kDeclickEndBelow) << "frame " << i;
          } },
        { "noEnvFadeoutTimeMs 0 keeps sounding after note-off",
          [](VorLayer& layer, LvEnvelope*) {
              // The time and its inverse are separate fields, so both are set by hand to keep them
              // in agreement.
              layer.getLayerSettings().noEnvFadeoutTimeMs = 0.0f;
              layer.getLayerSettings().noEnvFadeoutInverse = 0.0f;
          },
          false,
          [](VorLayer&, LayerVoice& voice, LvEnvelope*) {
              voice.noteOff(0, kC, 0);
              const std::vector<float> left = renderVoice(voice, 2000);
              // A size equal to the limit means that the limit stopped the rendering and not the
              // voice.
              EXPECT_EQ(left.size(), 2000u);
              EXPECT_FLOAT_EQ(left.back(), 1.0f);
          } },
        { "the level follows the envelope linearly over a control period", [](VorLayer&, LvEnvelope* env) { env->output = 0.0f; },
          true,
          [](VorLayer&, LayerVoice& voice, LvEnvelope* env) {
              // The envelope stood at 0 at note-on, so the level starts there and has 0.5 as its
              // new target.
              env->output = 0.5f;
              const std::vector<float> left = renderSpan(voice, 128, 1);
              // The level rises by 0.5 / 128 a sample: the first sample has already taken one
              // step, index 63 has taken 64 and stands at 0.25, and index 127 arrives at 0.5.
              EXPECT_NEAR(left[0], 0.5f / 128.0f, 1e-6f);
              EXPECT_NEAR(left[63], 0.25f, 1e-6f);
              EXPECT_NEAR(left[127], 0.5f, 1e-6f);
              EXPECT_FLOAT_EQ(voice.getLevel(), 0.5f);
          } },
        { "a finished envelope ends the voice after the declick, the span it ends in included",
          [](VorLayer&, LvEnvelope*) {}, true,
          [](VorLayer&, LayerVoice& voice, LvEnvelope* env) {
              // Set after note-on, so the voice has a level above 0 to fall from.
              env->finished = true;
              env->output = 0.0f;
              // Room for the first 64 samples and a whole declick after them; the last call below
              // starts at kDeclick44100 and just fits.
              std::vector<float> left(kDeclick44100 + 64), right(kDeclick44100 + 64);
              float* outputs[2] = { left.data(), right.data() };
              EXPECT_TRUE(voice.process(outputs, 0, 64));
              EXPECT_FALSE(voice.isFinished()) << "still falling";
              // The declick began in the first span, so this one is 64 samples longer than what is
              // left of it and the voice ends inside it.
              EXPECT_TRUE(voice.process(outputs, 64, kDeclick44100)) << "the span it ends in sounds";
              EXPECT_TRUE(voice.isFinished());
              EXPECT_FALSE(voice.process(outputs, kDeclick44100, 64)) << "freed at the next render";
          } },
        { "a level of exactly 0 when stolen ends the voice at once",
          [](VorLayer&, LvEnvelope* env) { env->output = 0.0f; }, true,
          [](VorLayer&, LayerVoice& voice, LvEnvelope*) {
              // A voice at level 0 has nothing to fade, so it must be finished with no process()
              // call in between.
              voice.setFadeRate(voice.getDefaultFadeStep());
              EXPECT_TRUE(voice.isFinished());
          } },
        { "a bypassed oscillator gives no child and the voice renders nothing",
          [](VorLayer& layer, LvEnvelope*) {
              // Bypassed before note-on, because the voice decides at its start which oscillators
              // get a child.
              layer.getOscs().forEachPlugin([](VorOsc* o) { o->setBypassed(true); });
          },
          false,
          [](VorLayer&, LayerVoice& voice, LvEnvelope*) {
              EXPECT_TRUE(voice.getChildren(MacroVoiceBase::kOscillatorList).empty());
              std::vector<float> left(64), right(64);
              float* outputs[2] = { left.data(), right.data() };
              // With no child the very first call returns false and the buffers keep their zeros.
              EXPECT_FALSE(voice.process(outputs, 0, 64));
              EXPECT_EQ(left, std::vector<float>(64, 0.0f));
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own layer, so no parameter or voice carries over from the row before.
        auto layer = makeLayer(4);
        LvEnvelope* envelope = nullptr;
        if (c.withEnvelope)
            envelope = static_cast<LvEnvelope*>(layer->addModulator(kLvEnvelopeInfo.key, "env"));
        c.setUp(*layer, envelope);
        layer->noteOn(0, kC, kVelocity);
        LayerVoice* voice = voiceOf(*layer, kC);
        ASSERT_NE(voice, nullptr);
        // A voice without an envelope takes the noEnvFadeout path at note-off, so this confirms
        // that the row tests the path it names.
        EXPECT_EQ(voice->getMainEnvelopeVoice() != nullptr, c.withEnvelope);
        c.check(*layer, *voice, envelope);
    }
}

// A Release of 0 drops the envelope to 0 and finishes it in one tick: the level falls from
// where it is along the declick curve to silence, sample by sample alike in any pieces.
TEST_F(LayerVoiceTest, ANoteEndFallsToSilenceAlongTheDeclickCurveInAnyPieces)
{
    std::vector<std::vector<float>> rendered;
    // 1 and 7 split the curve at many places, 7 does not divide the buffer length, and 512 holds
    // far more than one control period of 128 samples.
    for (int piece : { 1, 7, 64, 128, 512 }) {
        SCOPED_TRACE(piece);
        auto layer = makeLayer(4);
        auto* envelope = static_cast<LvEnvelope*>(layer->addModulator(kLvEnvelopeInfo.key, "env"));
        layer->noteOn(0, kC, kVelocity);
        LayerVoice* voice = voiceOf(*layer, kC);
        ASSERT_NE(voice, nullptr);
        envelope->output = 0.0f;
        envelope->finished = true;
        std::vector<float> left(1024), right(1024);
        float* outputs[2] = { left.data(), right.data() };
        int at = 0;
        // The last piece is cut to what is left of the buffer. When the voice ends the loop stops,
        // and the rest stays 0, so the buffers can be compared as a whole.
        while (at < 1024 && voice->process(outputs, at, std::min(piece, 1024 - at)))
            at += piece;
        rendered.push_back(left);
    }
    const std::vector<float>& left = rendered.front();
    // Compared exactly, without a tolerance: the gain of a sample must not depend on where a span
    // begins.
    for (std::size_t i = 1; i < rendered.size(); ++i)
        EXPECT_EQ(rendered[i], left) << "pieces case " << i;
    int last = -1;
    for (int i = 0; i < static_cast<int>(left.size()); ++i)
        if (left[static_cast<std::size_t>(i)] != 0.0f)
            last = i;
    // With N declick samples, sample i has the gain ((N - 1 - i) / N)^3. That is 0 at i = N - 1,
    // so N - 2 is the last index that sounds.
    EXPECT_EQ(last, kDeclick44100 - 2) << "the curve's last sample is exactly 0";
    const float x = static_cast<float>(kDeclick44100 - 1) / static_cast<float>(kDeclick44100);
    EXPECT_NEAR(left[0], x * x * x, 1e-6f);
    // Halfway the linear part is about 0.5, and 0.5^3 = 0.125.
    EXPECT_NEAR(left[static_cast<std::size_t>(kDeclick44100 / 2)], 0.125f, 0.01f);
    for (int i = last - kDeclickEndFrames + 1; i <= last; ++i)
        EXPECT_LT(std::fabs(left[static_cast<std::size_t>(i)]), kDeclickEndBelow) << "frame " << i;
}

TEST_F(LayerVoiceTest, ASpanLongerThanTheBuffersEqualsItsPieces)
{
    std::vector<std::vector<float>> rendered;
    for (int pieces : { 1, 2, 4 }) {
        auto layer = makeLayer(4);
        auto* envelope = static_cast<LvEnvelope*>(layer->addModulator(kLvEnvelopeInfo.key, "env"));
        // 0 at note-on and 0.5 afterwards make the level glide during the render; a constant level
        // would hide an error at the seam between two pieces.
        envelope->output = 0.0f;
        layer->noteOn(0, kC, kVelocity);
        envelope->output = 0.5f;
        // One piece is twice the buffer capacity, so the voice has to split it itself; two pieces
        // fit exactly and four fill half a buffer each.
        rendered.push_back(renderSpan(*voiceOf(*layer, kC), 2 * LayerVoiceBuffers::kCapacity, pieces));
    }
    EXPECT_EQ(rendered[0], rendered[1]);
    // The glide has arrived by the end of the first buffer's length.
    EXPECT_NEAR(rendered[1][LayerVoiceBuffers::kCapacity - 1], 0.5f, 1e-5f);
    EXPECT_EQ(rendered[1], rendered[2]) << "the level glides over a control period however the span is split";
}

TEST_F(LayerVoiceTest, FastStealingCutsTheVoiceAndHandsItsLastSampleToTheTail)
{
    // A fade time of 0 is the edge case: the voice is cut just the same, but there is no rate to
    // fade a tail with.
    for (float stealMs : { 3.0f, 0.0f }) {
        auto layer = makeLayer(1, [stealMs](VorLayer::LayerSettings& s) {
            s.fastVoiceStealing = true;
            s.stealVoiceFadeOutTimeMs = stealMs;
            s.stealVoiceFadeOutInverse = VorLayer::LayerSettings::inverseOf(stealMs);
        });
        // The layer has a single voice, so the second note-on has to steal this one.
        layer->noteOn(0, kC, kVelocity);
        LayerVoice* stolen = voiceOf(*layer, kC);
        // Gives the voice a last sample, 1 left and 0.5 right, which the tail must take over.
        renderSpan(*stolen, 64, 1);
        layer->noteOn(0, kE, kVelocity);
        EXPECT_TRUE(stolen->isFinished()) << stealMs;
        std::vector<float> left(64), right(64);
        float* outputs[2] = { left.data(), right.data() };
        // The cut voice adds nothing more itself; what remains of its sound is in the layer's
        // tail.
        EXPECT_FALSE(stolen->process(outputs, 0, 64)) << stealMs;
        EXPECT_EQ(left, std::vector<float>(64, 0.0f)) << stealMs;
        const VorLayer::DeclickTail& tail = layer->getDeclickTail();
        if (stealMs == 0.0f) {
            EXPECT_EQ(tail.left, 0.0f) << "a zero rate adds nothing to the tail";
            EXPECT_EQ(tail.step, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(tail.left, 1.0f);
            EXPECT_FLOAT_EQ(tail.right, 0.5f);
            // The step is negative because it is added to the tail: from 1 it takes about 132
            // samples, or 3 ms, to reach 0.
            EXPECT_NEAR(tail.step, -kThreeMsRate, 1e-7f);
        }
    }
}

TEST_F(LayerVoiceTest, ChildrenStartModulatorsThenOscillatorsThenEffects)
{
    auto layer = makeLayer(4);
    // The effect is added before the modulator, so the expected start order cannot come from the
    // order of adding.
    auto* effect = layer->addEffect(kLvMidiFxInfo.key, "fx");
    auto* modulator = layer->addModulator(kLvDeafModInfo.key, "mod");
    ASSERT_EQ(effect->getProcessingLevel(), VorPlugin::kPerVoiceLevel);
    ASSERT_EQ(modulator->getProcessingLevel(), VorPlugin::kPerVoiceLevel);
    layer->noteOn(0, kC, kVelocity);
    LayerVoice* voice = voiceOf(*layer, kC);
    ASSERT_EQ(voice->getChildren(MacroVoiceBase::kModulatorList).size(), 1u);
    ASSERT_EQ(voice->getChildren(MacroVoiceBase::kEffectList).size(), 1u);
    const int modulatorOrder =
        static_cast<LvListeningModulator::Voice*>(voice->getChildren(MacroVoiceBase::kModulatorList)[0])->startOrder;
    const int oscOrder = static_cast<LvOscVoice*>(oscChild(*voice))->startOrder;
    const int effectOrder = static_cast<LvEffectVoice*>(voice->getChildren(MacroVoiceBase::kEffectList)[0])->startOrder;
    EXPECT_LT(modulatorOrder, oscOrder);
    EXPECT_LT(oscOrder, effectOrder);
    EXPECT_NE(voice->getGlobalOscVoice(), nullptr);
    // The layer voice listens to its layer-wide oscillator voice, so it can pass value changes on
    // to its oscillator children.
    EXPECT_EQ(voice->getGlobalOscVoice()->getListener(), voice);
}

// A per-voice value pulse shows its value until its layer voice next renders, then falls back to 0.
TEST_F(LayerVoiceTest, APerVoiceValuePulseFallsBackToZeroAtTheNextRender)
{
    PluginFactory::registerPluginCreators();
    auto layer = makeLayer(4);
    auto* pulse = static_cast<VorModulator*>(layer->addModulator(VorValuePulse::kTag, "pulse"));
    ASSERT_NE(pulse, nullptr);
    // The modulator has to be filed again after its level changes, and the voices restarted,
    // before the note-on; only then does the new voice get a child for it.
    pulse->setProcessingLevel(VorPlugin::kPerVoiceLevel);
    layer->refileModulators();
    layer->restartVoices(false, false);
    layer->noteOn(0, kC, kVelocity);
    LayerVoice* voice = voiceOf(*layer, kC);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->getChildren(MacroVoiceBase::kModulatorList).size(), 1u);
    // Checked at run time, unlike the other casts, because the test reads the child through its
    // modulation source interface.
    auto* source = dynamic_cast<Vudarar::ModulationSource*>(voice->getChildren(MacroVoiceBase::kModulatorList)[0]);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getOutputValue(0), VorValuePulse::kDefaultValue) << "the start raises a pulse of the value";
    renderSpan(*voice, kBlock, 1);
    EXPECT_EQ(source->getOutputValue(0), 0.0f);
}

TEST_F(LayerVoiceTest, LinksTakePoolRecordsPerVoiceAndGiveThemBackOnRelease)
{
    auto layer = makeLayer(4);
    auto* bypassedOsc = layer->addOscillator(kLvOscInfo.key, "silent");
    auto* perVoice = static_cast<VorModulator*>(layer->addModulator(kLvDeafModInfo.key, "mod"));
    auto* global = static_cast<VorModulator*>(layer->addModulator(kLvMidiLayerModInfo.key, "lfo"));
    ASSERT_EQ(global->getProcessingLevel(), VorPlugin::kGlobalLevel);
    ASSERT_TRUE(perVoice->addModulationLink(osc, VorOsc::kLevelParameter, 0));
    ASSERT_TRUE(perVoice->addModulationLink(bypassedOsc, VorOsc::kLevelParameter, 0));
    ASSERT_TRUE(global->addModulationLink(osc, VorOsc::kPanParameter, 0));
    // Bypassed once the link exists, so the link is still there at note-on but finds no oscillator
    // child to act on.
    bypassedOsc->setBypassed(true);
    Vudarar::ModulationLinkPool& pool = instrument.pool;
    // Counted as a difference, since the pool belongs to the whole instrument and may already have
    // records in use.
    const std::int64_t before = pool.getNumInUse();

    layer->noteOn(0, kC, kVelocity);
    EXPECT_EQ(pool.getNumInUse() - before, 2) << "one per-voice link and the global voice's link; none to the bypassed oscillator";
    layer->noteOn(0, kE, kVelocity);
    // The second voice takes two records of its own, also for the link from the global modulator.
    EXPECT_EQ(pool.getNumInUse() - before, 4);
    managerOf(*layer).stopAllVoicesVirtual(false);
    EXPECT_EQ(pool.getNumInUse(), before);
}

TEST_F(LayerVoiceTest, LayerWideValuesOffsetEveryOscillatorChild)
{
    struct Case {
        float value;
        bool quantize;
    };
    // 0.75 gives 6 semitones as it is; 0.76 lies slightly higher and must be rounded to the same 6
    // when quantizing is on.
    for (const Case& c : { Case { 0.75f, false }, Case { 0.76f, true } }) {
        auto layer = makeLayer(4);
        layer->addOscillator(kLvOscInfo.key, "second");
        layer->getLayerSettings().quantizeGlobalTranspose = c.quantize;
        layer->noteOn(0, kC, kVelocity);
        // Started before the value changes, so its note ratios are the unshifted reference. Both
        // notes use the same key, which is why the voices are told apart by position.
        LayerVoice* plain = activeVoices(*layer)[0];
        layer->getGlobalOscParameters()->setParameter(VorOsc::kPitchParameter, c.value);
        layer->noteOn(0, kC, kVelocity);
        LayerVoice* raised = activeVoices(*layer)[1];
        EXPECT_FLOAT_EQ(raised->getGlobalTransposeOffset(), 6.0f) << c.value;
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(oscChild(*raised, i)->noteRatio / oscChild(*plain, i)->noteRatio, kHalfOctave, 1e-4f) << c.value;
    }

    // Changes of a layer-wide voice's values reach the oscillator children at once.
    auto layer = makeLayer(4);
    layer->addOscillator(kLvOscInfo.key, "second");
    layer->noteOn(0, kC, kVelocity);
    LayerVoice* voice = voiceOf(*layer, kC);
    VorPlugin::VorVoice* layerWide = voice->getGlobalOscVoice();
    ASSERT_NE(layerWide, nullptr);
    // Ratios are read before and after each change with no render in between, so the change itself
    // must reach the children. Each ratio is compared with its own earlier value.
    const float shiftBefore = oscChild(*voice, 1)->pitchShiftRatio;
    layerWide->setParameterValue(VorOsc::kPitchShiftParameter, 0.75f);
    EXPECT_NEAR(oscChild(*voice, 1)->pitchShiftRatio / shiftBefore, kHalfOctave, 1e-4f);
    const float noteBefore = oscChild(*voice, 0)->noteRatio;
    layerWide->setParameterValue(VorOsc::kPitchParameter, 0.75f);
    EXPECT_NEAR(oscChild(*voice, 0)->noteRatio / noteBefore, kHalfOctave, 1e-4f);
}
