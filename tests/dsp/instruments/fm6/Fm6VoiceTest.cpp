/*
 * Plays the FM6 engine through a patch with MIDI notes and raw bytes, then checks the rendered
 * audio, the voice list and the observer log. Notes go in first, and a render or block call then
 * runs them and appends to the output. A test therefore sets its rows, sends notes, renders, and
 * only then reads voices or samples. The cases cover pitch, pulse width, filters, the ways a voice
 * can end, mono and pedal handling, suspension and a missing tempo. Started and ended counts are
 * compared because a voice that was reported as started must be reported as ended too.
 */
#include "dsp/instruments/fm6/FM6.h"

#include "tests/dsp/instruments/fm6/Fm6Patch.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using Fm6Engine = Ysk::Z5M::FM6::FM6;
using Ysk::Z5M::FM6::Fm6Envelope;
using Ysk::Z5M::FM6::Fm6Voice;
using Ysk::Z5M::FM6::Fm6VoiceState;
namespace Fm6Row = Ysk::Z5M::FM6::Fm6Row;

namespace {
namespace Fm6VoiceTestHelpers {
constexpr float kRate = Fm6Patch::kRate;
constexpr int kBlock = Fm6Patch::kBlock;
} // namespace Fm6VoiceTestHelpers
} // namespace

TEST(Fm6Voice, NoNoteWithoutAGrantedVoice)
{
    Fm6Patch refused;
    // The log stands for the host that grants voices. With granting off, the request made by the
    // note is turned down, so the voice list has to stay empty and the output exactly zero.
    refused.driver.log.setGranting(false);
    refused.note(60);
    refused.driver.render(4096);
    EXPECT_EQ(refused.fm6->getVoiceCount(), 0);
    EXPECT_EQ(synthPeak(refused.driver.out.left, 0, refused.driver.out.left.size()), 0.0f);

    // Outside a patch nothing is asked and nothing plays.
    SynthUnit alone(new Fm6Engine(nullptr, nullptr), SynthStream::Settings{Fm6VoiceTestHelpers::kRate, Fm6VoiceTestHelpers::kBlock});
    alone.send(SynthMidi::noteOn(60));
    alone.render(2048);
    EXPECT_EQ(alone.log.count(ObserverEvent::kVoiceRequest), 0);
    EXPECT_EQ(synthPeak(alone.out.left, 0, alone.out.left.size()), 0.0f);
}

TEST(Fm6Voice, ACarrierAtNote69SoundsAt440Hz)
{
    Fm6Patch fm6;
    ASSERT_TRUE(fm6.fm6->playsNotes());
    fm6.note(69);
    fm6.driver.render(16384);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 1);
    EXPECT_EQ(fm6.driver.log.started(), 1);
    // The first 4096 samples are skipped so that the onset does not blur the estimate, and the
    // next 8192 are measured.
    EXPECT_NEAR(synthPitch(fm6.driver.out.left, Fm6VoiceTestHelpers::kRate, 4096, 8192), 440.0, 3.0);
    // Unmodulated: the wave's peak is the level, 1 × the pan and master gains.
    const float peak = synthPeak(fm6.driver.out.left, 4096, 16384);
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f);
}

TEST(Fm6Voice, RawStatusBytesPlayAsThePatchesCodes)
{
    Fm6Patch coded;
    coded.note(64, 90);
    coded.driver.render(4096);
    Fm6Patch raw;
    // 0x90 is the MIDI note-on status for the first channel. This path hands bytes straight to the
    // engine, while note() above goes through the patch, and both must end in the same samples.
    ASSERT_TRUE(SynthMidi::sendRaw(*raw.fm6, 0x90, 64, 90));
    raw.driver.render(4096);
    ASSERT_EQ(raw.driver.out.left.size(), coded.driver.out.left.size());
    // The sizes were asserted equal before this loop, so both vectors can share one index.
    for (std::size_t i = 0; i < coded.driver.out.left.size(); ++i)
        ASSERT_NEAR(raw.driver.out.left[i], coded.driver.out.left[i], 1e-6f) << i;
    EXPECT_GT(synthPeak(raw.driver.out.left, 0, 4096), 0.0f);
}

TEST(Fm6Voice, FullPulseWidthKeepsTheWaveInTheFirstSixteenthOfEachCycle)
{
    // Returns the fraction of samples that are not silent. The tail is 128 × 64 samples, exactly
    // 64 whole cycles, so a partly covered cycle cannot shift the result.
    const auto soundingShare = [](float pulseWidth) {
        Fm6Patch fm6;
        fm6.fixedFrequency(375.0f); // 128 samples a cycle
        fm6.set(Fm6Row::kOperator + Fm6Row::kOpPulseWidth, pulseWidth);
        fm6.note(60);
        fm6.driver.render(48000);
        const std::vector<float> steady = fm6.tail(128 * 64);
        int sounding = 0;
        for (float s : steady)
            sounding += std::fabs(s) > 1e-6f ? 1 : 0;
        return static_cast<double>(sounding) / static_cast<double>(steady.size());
    };
    // The wave's own zeros (its start and middle) fall inside the 8 samples it keeps.
    const double full = soundingShare(1.0f);
    // A sixteenth of a 128-sample cycle is 8 samples, which gives the upper bound. The lower bound
    // of 1/32 is 4 samples a cycle and leaves room for the zero crossings inside the kept part.
    EXPECT_LE(full, 1.0 / 16.0);
    EXPECT_GE(full, 1.0 / 32.0);
    // At zero width the wave fills the cycle, so only samples close to its zero crossings count as
    // silent.
    EXPECT_GT(soundingShare(0.0f), 0.9);
}

TEST(Fm6Voice, AFourPoleLowpassTakesATenKilohertzToneDownByFortyDecibels)
{
    const auto render = [](float type) {
        Fm6Patch fm6;
        fm6.fixedFrequency(10000.0f);
        fm6.set(Fm6Row::kFilter1Type, type);
        // About 1 kHz on the 55..20000 Hz exponential row.
        fm6.set(Fm6Row::kFilter1Cutoff, std::log(1000.0f / 55.0f) / std::log(20000.0f / 55.0f));
        fm6.note(60);
        fm6.driver.render(24000);
        return rmsLinear(fm6.tail(8192));
    };
    const double open = render(0.0f);         // "OFF"
    // Step 1 of a list of 24 entries is 1/23 in normalised form.
    const double lp4 = render(1.0f / 23.0f);  // "LP4"
    // This also protects the division below: a silent open render would make the ratio
    // meaningless.
    ASSERT_GT(open, 1e-3);
    // The tone lies about 3.3 octaves above the cutoff. Four poles fall by roughly 24 dB an
    // octave, near 80 dB in total, so the 40 dB limit leaves a wide margin.
    EXPECT_LT(20.0 * std::log10(lp4 / open), -40.0);
}

TEST(Fm6Voice, BothFiltersOffSkipTheStage)
{
    Fm6Patch fm6;
    fm6.note(60);
    fm6.driver.render(512);
    const Fm6Voice& v = *Fm6VoiceState::of(fm6.fm6->getVoices());
    EXPECT_FALSE(v.filterOn[0]);
    EXPECT_FALSE(v.filterOn[1]);
    // A filter memory still at zero after 512 samples of sound shows that the stage did not run on
    // the signal at all.
    EXPECT_EQ(v.filters[0].z[0], 0.0f);
}

TEST(Fm6Voice, AKillEndsTheVoiceWithinTenMillisecondsWhileEnvelopesFiveAndSixRunOn)
{
    Fm6Patch fm6;
    fm6.note(60);
    fm6.driver.render(4096);
    ASSERT_EQ(fm6.fm6->getVoiceCount(), 1);
    // Controller 120 is the MIDI all-sound-off message.
    fm6.driver.midi(0xB0, 120, 0);
    // 64 samples are far fewer than the ten-millisecond fade, so the voice is still in the list
    // and its envelope stages can be read.
    fm6.driver.block(64);
    const Fm6Voice& v = *Fm6VoiceState::of(fm6.fm6->getVoices());
    EXPECT_EQ(v.envelopes[0].stage, Fm6Envelope::kRelease);
    EXPECT_NE(v.envelopes[4].stage, Fm6Envelope::kRelease);
    EXPECT_NE(v.envelopes[5].stage, Fm6Envelope::kRelease);
    // Ten milliseconds are 480 samples at 48 kHz. The extra 128 allow for the end being noticed at
    // a block boundary.
    fm6.driver.render(static_cast<std::size_t>(Fm6VoiceTestHelpers::kRate * 0.010f) + 128);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 0);
    EXPECT_EQ(fm6.driver.log.ended(), fm6.driver.log.started());
}

TEST(Fm6Voice, AllSoundOffActsOnceUntilANoteOn)
{
    Fm6Patch fm6;
    fm6.note(60);
    fm6.driver.render(1024);
    fm6.driver.midi(0xB0, 120, 0);
    fm6.driver.render(1024);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 0);
    EXPECT_TRUE(fm6.fm6->isAllSoundOff());
    // The flag is already set and no voice is left, so this repeat must leave the state as it is.
    fm6.driver.midi(0xB0, 120, 0);
    EXPECT_TRUE(fm6.fm6->isAllSoundOff());
    fm6.note(62);
    EXPECT_FALSE(fm6.fm6->isAllSoundOff());
    fm6.driver.render(1024);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 1);
    // A second all-sound-off right after the note does act: the note cleared the flag.
    fm6.driver.midi(0xB0, 120, 0);
    fm6.driver.render(1024);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 0);
}

TEST(Fm6Voice, AStolenVoiceFadesOutWhileRemovalFreesAtOnce)
{
    Fm6Patch fm6;
    fm6.note(60);
    fm6.note(64);
    fm6.driver.render(1024);
    ASSERT_EQ(fm6.fm6->getVoiceCount(), 2);
    Z5Voice* first = fm6.fm6->getVoices();
    // This removal only starts the fade. The voice stays in the list and is counted until later
    // blocks have rendered the fade to its end.
    fm6.fm6->removeVoice(first, &fm6.fm6->declick);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 2); // still fading
    fm6.driver.render(static_cast<std::size_t>(Fm6VoiceTestHelpers::kRate * 0.010f) + 256);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 1);
    // This variant takes the voice out within the call, so the count drops with no render in
    // between, and the end still has to reach the log.
    fm6.fm6->removeVoiceWithEvents(fm6.fm6->getVoices(), &fm6.fm6->declick);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 0);
    EXPECT_EQ(fm6.driver.log.ended(), fm6.driver.log.started());
}

TEST(Fm6Voice, AChordRendersAndItsReleasedVoicesBalanceTheirStarts)
{
    Fm6Patch fm6;
    fm6.set(Fm6Row::kOperatorEnabled + 1, 1.0f);
    fm6.set(Fm6Row::kOperator + Fm6Row::kOpFm + 1, 0.8f); // operator 2 modulates operator 1
    fm6.set(Fm6Row::kEnvelope + Fm6Row::kEnvRelease, 0.1f);
    // Adding kEnvelopeRows moves on to the second envelope's group of rows, so both operators'
    // envelopes get the short release.
    fm6.set(Fm6Row::kEnvelope + Fm6Row::kEnvelopeRows + Fm6Row::kEnvRelease, 0.1f);
    const int keys[] = {48, 55, 60, 64};
    for (int key : keys)
        fm6.note(key);
    fm6.driver.render(24000);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 4);
    for (int key : keys)
        fm6.off(key);
    // Two seconds at 48 kHz, ample for the releases to finish and the voices to leave the list.
    fm6.driver.render(96000);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 0);
    const auto& out = fm6.driver.out.left;
    for (float s : out)
        ASSERT_TRUE(std::isfinite(s));
    // Measures only while the keys are held, since the long tail after the release would pull the
    // level down.
    EXPECT_GT(synthRmsDb(out, 4800, 24000), -40.0);
    EXPECT_EQ(fm6.driver.log.started(), 4);
    EXPECT_EQ(fm6.driver.log.ended(), 4);
    for (const SynthEvent& e : fm6.driver.log.events()) {
        if (e.event == ObserverEvent::kVoiceAllocated || e.event == ObserverEvent::kSynthEvent) {
            EXPECT_EQ(e.data, 24) << e.event; // two operators and the voice
        }
    }
}

TEST(Fm6Voice, MonoLegatoAndThePedalRetuneAndHold)
{
    Fm6Patch fm6;
    fm6.set(Fm6Row::kPolyphony, 0.0f); // "Legato"
    fm6.driver.render(256);
    fm6.note(60);
    fm6.driver.render(4096);
    fm6.note(67);
    fm6.driver.render(8192);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 1);
    EXPECT_EQ(Fm6VoiceState::of(fm6.fm6->getVoices())->key, 67);
    // Only the last 4096 samples are measured, when the held voice has moved to the new key. Seven
    // semitones above 261.63 Hz is about 392 Hz.
    EXPECT_NEAR(synthPitch(fm6.driver.out.left, Fm6VoiceTestHelpers::kRate, fm6.driver.out.left.size() - 4096, 4096),
                261.63 * std::exp2(7.0 / 12.0), 6.0);
    // Releasing the newer key goes back to the held one.
    fm6.off(67);
    fm6.driver.render(4096);
    EXPECT_EQ(Fm6VoiceState::of(fm6.fm6->getVoices())->key, 60);

    // With the pedal down a released key stays held until the pedal goes up.
    fm6.driver.midi(0xB0, 64, 127);
    fm6.off(60);
    fm6.driver.render(256);
    EXPECT_EQ(fm6.fm6->getVoices()->state, Fm6Voice::kPedalState);
    fm6.driver.midi(0xB0, 64, 0);
    fm6.driver.render(256);
    // The pedal delays the release rather than cancelling it: the note-off for key 60 takes effect
    // once the pedal is up.
    EXPECT_EQ(fm6.fm6->getVoices()->state, Fm6Voice::kReleasedState);
}

TEST(Fm6Voice, WhileSuspendedTheOutputDecaysFromTheLastNormalSample)
{
    Fm6Patch fm6;
    fm6.note(69);
    fm6.driver.render(4096);
    const float last = fm6.driver.out.left.back();
    ASSERT_NE(last, 0.0f);
    // The number 3 travels in the pointer argument itself; there is no object behind that address.
    fm6.fm6->setData(Fm6Engine::kSuspendId, reinterpret_cast<void*>(std::intptr_t{3}), 0);
    fm6.driver.block(64);
    const std::size_t from = fm6.driver.out.left.size() - 64;
    float expected = last;
    for (std::size_t i = 0; i < 64; ++i) {
        // Output sample i must equal the last normal sample times kSuspendFade to the power i + 1,
        // so the fade begins with the first suspended sample and leaves no step.
        expected *= Fm6Engine::kSuspendFade;
        EXPECT_NEAR(fm6.driver.out.left[from + i], expected, 1e-6f) << i;
    }
    fm6.fm6->setData(Fm6Engine::kResumeId, nullptr, 0);
    // The restore prepared anew; its voices go back to the pool at the next block, on the audio
    // thread, before anything sounds.
    fm6.driver.block(64);
    EXPECT_EQ(fm6.fm6->getVoiceCount(), 0);
    EXPECT_EQ(fm6.driver.out.left.back(), 0.0f);
}

TEST(Fm6Voice, SyncedLoopEnvelopesAndLfosWithoutATempoLetBlocksComplete)
{
    Fm6Patch fm6;
    // Zero in both fields describes a transport without tempo, so a synced length cannot be
    // derived from it.
    fm6.driver.info.beatsPerSample = 0.0;
    fm6.driver.info.samplesPerBeat = 0.0;
    for (int e = 0; e < 6; ++e) {
        // The mode rows come in pairs for each envelope: row 2e holds the mode and row 2e + 1 the
        // division.
        fm6.set(Fm6Row::kEnvelopeMode + 2 * e, 0.5f);     // "LOOP"
        fm6.set(Fm6Row::kEnvelopeMode + 2 * e + 1, 0.5f); // a division
    }
    fm6.set(Fm6Row::kLfoSwitches + 1, 1.0f);
    fm6.note(60);
    fm6.driver.render(48000);
    EXPECT_GE(fm6.driver.out.left.size(), 48000u);
    // Stages without length pass the release at once: the voice may end, and it ends cleanly.
    EXPECT_EQ(fm6.driver.log.ended() + fm6.fm6->getVoiceCount(), fm6.driver.log.started());
    for (float s : fm6.driver.out.left)
        ASSERT_TRUE(std::isfinite(s));
}
