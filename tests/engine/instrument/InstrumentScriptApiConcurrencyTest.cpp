/*
 * Runs scripts that change an instrument while a second thread renders it, to show that edits and
 * audio blocks do not collide. One scenario links, unlinks and removes modules; the other keeps
 * changing the length of a small delay effect defined here. The script's JSON reaches the effect's
 * settings, and the voice then reads the new length from its module and rebuilds its line. Both
 * scenarios stop the render thread before checking the end state.
 */
#include "tests/support/ScriptedInstrumentRig.h"

#include "engine/model/registry/PluginFactories.h"
#include "engine/model/kinds/VorEffect.h"
#include "framework/state/JsonHelpers.h"
#include "framework/voices/VoiceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Felu::Test;

namespace {

constexpr int kLinkRounds = 40;
constexpr int kSettingsRounds = 60;
constexpr int kInstrumentScriptApiBlockFrames = 128;

// An instrument effect whose voices keep a delay line as long as its settings say.
inline const VorPluginInfo kSizedDelayInfo { "@ITestSizedDelay", "ITest Sized Delay", "Tests", 0x1e, 0, 0.1f };

// The line length in frames, under "frames". UI thread.
class SizedDelaySettings : public VorPlugin::Settings {
public:
    static constexpr std::int64_t kDefaultFrames = 16;
    static constexpr const char* kFramesKey = "frames";

    using Vudarar::Serializable::setState;
    void getState(picojson::value& value) override
    {
        picojson::object members;
        members[kFramesKey] = picojson::value(frames);
        value = picojson::value(std::move(members));
    }
    bool setState(const picojson::value& value) override
    {
        // A missing key or a value that is not an integer is refused and leaves the previous
        // length in place.
        const picojson::value* member = Vudarar::jsonMember(value, kFramesKey);
        if (member == nullptr || !member->is<std::int64_t>())
            return false;
        // Render takes the position modulo the line size, so the length must not reach 0: an
        // incoming 0 or -5 becomes 1.
        frames = std::max<std::int64_t>(member->get<std::int64_t>(), 1);
        return true;
    }
    void resetToDefaults() override { frames = kDefaultFrames; }

    std::int64_t frames = kDefaultFrames;
};

// Resizes its line when the settings change (UI thread) and runs its input through it (audio thread).
class SizedDelayVoice : public VorPlugin::VorVoice {
public:
    explicit SizedDelayVoice(Vudarar::VoiceOwner* owner);
    int getNumChannels() const override { return 2; }
    void settingsChanged() override;
    bool render(float** inputs, float** outputs, int start, int length) override
    {
        // The oldest sample is read before the new one replaces it, which makes the delay equal to
        // the line length. With a line of 3 frames, inputs a, b, c, d come out as 0, 0, 0, a. Only
        // input 0 is read, and both outputs get the same sample.
        for (int i = start; i < start + length; ++i) {
            const float delayed = line[position];
            line[position] = inputs[0][i];
            position = (position + 1) % line.size();
            outputs[0][i] = outputs[1][i] = delayed;
        }
        return true;
    }
    std::size_t lineLength() const { return line.size(); }

private:
    std::vector<float> line;
    std::size_t position = 0;
};

class SizedDelay : public VorEffect {
public:
    SizedDelay(IVorInstrument* instrument, const std::string& uid) : VorEffect(instrument, uid)
    {
        settings = &delaySettings;
        resizeParameters(getNumParameters());
    }
    // The settings pointer refers to a member of this class, so it is cleared before that member
    // is destroyed and the base destructor runs.
    ~SizedDelay() override { settings = nullptr; }

    static VorPlugin* create(IVorInstrument* instrument, const std::string& uid) { return new SizedDelay(instrument, uid); }
    const VorPluginInfo* getPluginInfo() override { return &kSizedDelayInfo; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::unique_ptr<Vudarar::IVoiceManager> createVoiceManager() override
    {
        return std::make_unique<Vudarar::VoiceManager<SizedDelayVoice>>(this, getNumOutputs(), getVoicePoolSize());
    }

    SizedDelaySettings delaySettings;
};

// A new voice sizes its line at once, so render does not start on an empty one.
SizedDelayVoice::SizedDelayVoice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) { settingsChanged(); }

void SizedDelayVoice::settingsChanged()
{
    // Old audio is dropped, and the position restarts because it may lie past the end of a shorter
    // line, as when the test goes from 297 frames to 34.
    line.assign(static_cast<std::size_t>(static_cast<SizedDelay*>(getModule())->delaySettings.frames), 0.0f);
    position = 0;
}

// Scripts wire and unwire links and remove an oscillator, a voice effect and the main envelope
// through the engine's events while another thread renders notes.
void rewireWhilePlaying()
{
    ScriptedInstrumentRig s;
    s.eval("instrument.addLayer('', 'L');"
           "instrument.addOscillator('@LVOsc', 'osc', 'L'); instrument.addOscillator('@LVOsc', 'osc2', 'L');"
           "instrument.addEffect('@LVDeafFx', 'vfx', 'L');"
           "var env = instrument.addModulator('@LVEnv', 'env', 'L');"
           "var lfo = instrument.addModulator('@ITestMod', 'lfo', 'L');");
    ASSERT_NE(s.find("env"), nullptr);
    ASSERT_EQ(s.layer("L")->getMainEnvelope(), s.find("env"));

    RenderThread audio(s.rig, kInstrumentScriptApiBlockFrames);
    audio.waitForBlocks(4);
    for (int round = 0; round < kLinkRounds; ++round) {
        s.eval("lfo.createLink(0, 'osc', 3); lfo.createLink(0, 'vfx', 3); env.createLink(0, 'osc2', 3);"
               "lfo.setLinkRange(0, 0.2, 0.8); lfo.removeLink(lfo.numLinks - 1);");
        // Two links were made on lfo and one on env, then lfo lost one, which leaves 1 + 1.
        if (round == 0) {
            EXPECT_EQ(s.eval("lfo.numLinks + env.numLinks"), "2");
        }
        // Rounds 0, 8, 16, 24 and 32 wait for a block; the rounds between them edit without
        // waiting.
        if (round % 8 == 0)
            audio.waitForBlocks(1);
    }
    audio.waitForBlocks(2);
    s.eval("instrument.removeModule('osc')");
    audio.waitForBlocks(2);
    s.eval("instrument.removeModule('vfx')");
    audio.waitForBlocks(2);
    s.eval("instrument.removeModule('env')");
    audio.waitForBlocks(2);
    for (int round = 0; round < kLinkRounds; ++round)
        s.eval("lfo.createLink(0, 'osc2', 3); lfo.removeLink(0);");
    audio.waitForBlocks(4);
    audio.stop();

    EXPECT_EQ(s.find("osc"), nullptr);
    EXPECT_EQ(s.find("vfx"), nullptr);
    EXPECT_EQ(s.find("env"), nullptr);
    EXPECT_EQ(s.layer("L")->getMainEnvelope(), nullptr);
    // Slot 0 may be empty or aim at osc2, but must not still name a removed module.
    EXPECT_EQ(s.eval("lfo.getLinkTarget(0) === '' || lfo.getLinkTarget(0) === 'osc2'"), "true");
    // The script variable outlives the module, so a call through it has to raise an error instead
    // of reaching a destroyed object.
    EXPECT_EQ(s.errorOf("env.getParameter(0)"), "Invalid native object for 'this'");
}

// A script changes an instrument effect's settings while its global voice renders: the
// voice resizes its line on the script's thread, never while a block runs.
void resizeVoiceLinesWhilePlaying()
{
    Vudarar::GlobalFactory<VorEffect>::getInstance().registerCreator(kSizedDelayInfo.key, &SizedDelay::create,
                                                                     &kSizedDelayInfo);
    ScriptedInstrumentRig s;
    s.eval("var delay = instrument.addEffect('@ITestSizedDelay', 'delay', '');");
    auto* delay = dynamic_cast<SizedDelay*>(s.find("delay"));
    ASSERT_NE(delay, nullptr);

    RenderThread audio(s.rig, kInstrumentScriptApiBlockFrames);
    audio.waitForBlocks(2);
    std::int64_t frames = 0;
    for (int round = 0; round < kSettingsRounds; ++round) {
        // Lengths stay within 1 to 300 and do not repeat in 60 rounds, but they both grow and
        // shrink: round 8 gives 297, round 9 gives 34, and the last, round 59, gives 84.
        frames = 1 + (round * 37) % 300;
        s.eval("delay.settings = '{\"frames\":" + std::to_string(frames) + "}';");
        if (round % 8 == 0)
            audio.waitForBlocks(1);
    }
    audio.waitForBlocks(2);
    audio.stop();

    std::size_t lines = 0;
    delay->forEachActiveVoice([&](VorPlugin::VorVoice* voice) {
        EXPECT_EQ(static_cast<SizedDelayVoice*>(voice)->lineLength(), static_cast<std::size_t>(frames));
        ++lines;
    });
    // Without this count the loop above would also pass if no voice were active.
    EXPECT_EQ(lines, 1u);
}

} // namespace

TEST(InstrumentScriptApiConcurrency, ScriptsRewireAndRemoveModulesWhileARenderThreadPlays) { rewireWhilePlaying(); }

TEST(InstrumentScriptApiConcurrency, ScriptSettingsResizeVoiceBuffersOnlyBetweenBlocks) { resizeVoiceLinesWhilePlaying(); }

// The same two scenarios run under a second suite name, so a test filter can select them apart.
TEST(InstrumentScriptApiSanitized, ScriptSettingsResizeVoiceBuffersOnlyBetweenBlocks) { resizeVoiceLinesWhilePlaying(); }

TEST(InstrumentScriptApiSanitized, ScriptsRewireAndRemoveModulesWhileARenderThreadPlays) { rewireWhilePlaying(); }
