/*
 * Runs a stereo span through a stack of child effects under a selectable routing and crossfades
 * the result over the dry input. The module passes its lifecycle calls on to the effects, while a
 * voice works on the child voices in its effect list. Rendering cuts the span into pieces that fit
 * the module's shared scratch, lets the routing fill the accumulation pair and then mixes per
 * sample. A piece with no active effect skips the routing. Start sizes the scratch, and parameter
 * changes reach the voice as cached routing and silent-out fields.
 */
#include "engine/modules/effects/ParallelEffectChain.h"

#include "engine/model/BuiltInPluginRecords.h"
#include "framework/core/JsonHelpers.h"
#include "framework/core/VoiceManager.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by parameter index minus kModeParameter, so the order must follow the parameter
// constants. An entry left out would still compile and leave a null pointer, from which
// getParameterName cannot build a string.
const char* const kChainNames[ParallelEffectChain::kNumChainParameters - ParallelEffectChain::kModeParameter] = {
    "Mode", "Feedback1", "Feedback1 Mix", "Feedback2", "Feedback2 Mix", "FX Mix", "Silent Out",
};
// Same order and offset as kChainNames: Feedback2 Mix starts at 1, FX Mix at 0.5 and the others at
// 0.
const float kChainDefaults[ParallelEffectChain::kNumChainParameters - ParallelEffectChain::kModeParameter] = {
    0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f,
};

bool isChainIndex(int index)
{
    return index >= ParallelEffectChain::kModeParameter && index < ParallelEffectChain::kNumChainParameters;
}

// Compares the base pointers only; memmove also copes with channels that partly overlap. The
// length must not be negative, because the cast to size_t would turn it into a huge count.
void copyUnlessSame(float** inputs, float** outputs, int start, int length)
{
    for (int c = 0; c < ParallelChainRouting::kNumChannels; ++c) {
        if (inputs[c] != outputs[c])
            std::memmove(outputs[c] + start, inputs[c] + start, sizeof(float) * static_cast<std::size_t>(length));
    }
}

void silence(float** outputs, int start, int length)
{
    for (int c = 0; c < ParallelChainRouting::kNumChannels; ++c)
        std::fill_n(outputs[c] + start, length, 0.0f);
}

// The main child list as the routings see it.
class EffectChildren {
public:
    explicit EffectChildren(const MacroVoiceBase::ChildList& list) : list(list) {}

    std::size_t size() const { return list.size(); }
    bool isBypassed(std::size_t i) const { return list[i]->getModule()->isBypassed(); }
    bool isAnalysis(std::size_t i) const
    {
        return list[i]->getModule()->getPluginInfo()->hasFlag(VorPluginFlags::kAnalysis);
    }
    // The offset is 0 because the routing gets pointers that already begin at the piece's first
    // frame.
    void render(std::size_t i, float** inputs, float** outputs, int length) { list[i]->render(inputs, outputs, 0, length); }

private:
    // Borrowed, so an adapter must not outlive the voice's list; renderPiece builds one on the
    // stack for each piece.
    const MacroVoiceBase::ChildList& list;
};

} // namespace

// ---- Module

ParallelEffectChain::ParallelEffectChain(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid)
    , chainSettings(std::make_unique<ParallelEffectChainSettings>())
    , effects(instrument, this)
{
    // The base sees the settings through a plain pointer; chainSettings keeps the ownership.
    settings = chainSettings.get();
    resizeParameters(kNumChainParameters);
}

ParallelEffectChain::~ParallelEffectChain()
{
    // The voices refer to the effects' voices: they go first.
    replaceVoiceManager(nullptr);
    // The effects are moved out and the list emptied inside the update, then destroyed after it,
    // so the stack does not hold an effect that is already destroyed.
    std::vector<VorEffect*> owned;
    effects.updatePluginList([&owned](EffectsStack::List* list) {
        owned = *list;
        list->clear();
    });
    for (VorEffect* effect : owned)
        effect->destroy();
    // Members are freed before the base destructor runs, which would otherwise still hold a
    // pointer to deleted settings.
    settings = nullptr;
}

const VorPluginInfo* ParallelEffectChain::getPluginInfo() { return Vor::findBuiltInPluginInfo(kTag); }

std::string ParallelEffectChain::getParameterName(int index)
{
    return isChainIndex(index) ? kChainNames[index - kModeParameter] : VorEffect::getParameterName(index);
}

float ParallelEffectChain::getParameterDefault(int index)
{
    return isChainIndex(index) ? kChainDefaults[index - kModeParameter] : VorEffect::getParameterDefault(index);
}

bool ParallelEffectChain::isParameterBipolar(int index)
{
    return index >= kFeedback1Parameter && index <= kFxMixParameter;
}

int ParallelEffectChain::scratchFramesWanted()
{
    return std::max(static_cast<int>(getControlPeriod()), kMinScratchFrames);
}

// Scratch and effects are made ready before the chain itself starts; stop goes the opposite way,
// so the chain has stopped before its effects do.
void ParallelEffectChain::start()
{
    scratch.setBlockSize(scratchFramesWanted());
    effects.startPlugins();
    VorEffect::start();
}

void ParallelEffectChain::stop()
{
    VorEffect::stop();
    effects.stopPlugins();
}

void ParallelEffectChain::setBlockSize(std::int32_t size)
{
    VorEffect::setBlockSize(size);
    effects.forEachPlugin([size](VorEffect* effect) { effect->setBlockSize(size); });
}

void ParallelEffectChain::processControlRate()
{
    effects.forEachPlugin([](VorEffect* effect) { effect->processControlRate(); });
    VorEffect::processControlRate();
}

void ParallelEffectChain::assignProcessingLevel(int level)
{
    effects.forEachPlugin([level](VorEffect* effect) { effect->assignProcessingLevel(level); });
    VorEffect::assignProcessingLevel(level);
}

// Both restarts are told not to start global voices. That happens once at the end, when the chain
// and its effects have all been restarted.
void ParallelEffectChain::restartVoices(bool notifyHook, bool startGlobal)
{
    VorEffect::restartVoices(notifyHook, false);
    effects.forEachPlugin([notifyHook](VorEffect* effect) { effect->restartVoices(notifyHook, false); });
    if (startGlobal)
        startGlobalVoice();
}

void ParallelEffectChain::startGlobalVoice()
{
    effects.forEachPlugin([](VorEffect* effect) {
        // An effect processed per voice is skipped, as it has no use for a global voice here.
        if (effect->getProcessingLevel() != kPerVoiceLevel)
            effect->startGlobalVoice();
    });
    VorEffect::startGlobalVoice();
}

std::unique_ptr<Vudarar::IVoiceManager> ParallelEffectChain::createVoiceManager()
{
    return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
}

float ParallelEffectChain::getDryWetDezipperTime() { return chainSettings->dryWetDezipperTime; }

// ---- Settings

void ParallelEffectChain::ParallelEffectChainSettings::getState(picojson::value& value)
{
    picojson::object members;
    members[kPreserveDryWetStatusKey] = picojson::value(preserveDryWetStatus);
    members[kSilentMutesOutputKey] = picojson::value(silentMutesOutput);
    members[kDryWetDezipperTimeKey] = picojson::value(static_cast<double>(dryWetDezipperTime));
    value = picojson::value(std::move(members));
}

// A value that is not an object is refused before the reset, so the present settings survive. For
// an object, a member that is absent or of the wrong type ends up at its default instead of
// keeping its earlier value.
bool ParallelEffectChain::ParallelEffectChainSettings::setState(const picojson::value& value)
{
    if (!value.is<picojson::object>())
        return false;
    resetToDefaults();
    if (const picojson::value* member = Vudarar::jsonMember(value, kPreserveDryWetStatusKey); member && member->is<bool>())
        preserveDryWetStatus = member->get<bool>();
    if (const picojson::value* member = Vudarar::jsonMember(value, kSilentMutesOutputKey); member && member->is<bool>())
        silentMutesOutput = member->get<bool>();
    double time = 0.0;
    if (const picojson::value* member = Vudarar::jsonMember(value, kDryWetDezipperTimeKey);
        member && Vudarar::jsonReadNumber(*member, time))
        dryWetDezipperTime = static_cast<float>(time);
    return true;
}

void ParallelEffectChain::ParallelEffectChainSettings::resetToDefaults()
{
    preserveDryWetStatus = false;
    silentMutesOutput = false;
    dryWetDezipperTime = 0.0f;
}

// ---- Voice

ParallelEffectChain::Voice::Voice(Vudarar::VoiceOwner* owner) : Base(owner)
{
    reserveChildLists(0, getChain()->getEffects().getNumPlugins(), 0);
}

void ParallelEffectChain::Voice::setParameter(int index, float value)
{
    Base::setParameter(index, value);
    // Both results are cached because renderPiece reads the fields, not the parameters. The
    // silent-out comparison is strict: a value equal to the threshold leaves it off.
    if (index == kModeParameter)
        routingMode = ParallelChainRouting::routingFor(value);
    else if (index == kSilentOutParameter)
        silentOut = value > kSilentOutThreshold;
}

void ParallelEffectChain::Voice::clear()
{
    Base::clear();
    feedbackState.clear();
    forEachChild([](ChildVoice* child) { child->reset(); });
    // The fade belongs to the module, so clearing one voice finishes it for the whole chain.
    getChain()->getBypassFade().finish();
    updateDezipperCoefficient();
    resetMix();
}

bool ParallelEffectChain::Voice::render(float** inputs, float** outputs, int start, int length)
{
    const int capacity = getChain()->getScratchFrames();
    if (capacity <= 0) {
        passThrough(inputs, outputs, start, length);
        return true;
    }
    // With 64 scratch frames, a length of 150 is rendered as 64, 64 and 22 frames at start, start
    // + 64 and start + 128. A length of 0 renders nothing.
    for (int done = 0; done < length;) {
        const int piece = std::min(length - done, capacity);
        renderPiece(inputs, outputs, start + done, piece);
        done += piece;
    }
    return true;
}

void ParallelEffectChain::Voice::passThrough(float** inputs, float** outputs, int start, int length)
{
    if (silentOut)
        silence(outputs, start, length);
    else
        copyUnlessSame(inputs, outputs, start, length);
    ParallelEffectChain* chain = getChain();
    BypassFadeRamp& fade = chain->getBypassFade();
    // Nothing on this path steps the ramp, so a running fade is ended and reported at once instead
    // of staying unfinished.
    if (fade.isRunning()) {
        fade.finish();
        chain->completeBypassFade();
    }
}

void ParallelEffectChain::Voice::renderPiece(float** inputs, float** outputs, int start, int length)
{
    ParallelEffectChain* chain = getChain();
    const ChildList& effects = lists[kEffectList];
    std::size_t active = 0;
    // A bypassed effect does not count as active, but may ask to keep processing the input. It
    // gets the unshifted buffers together with start.
    for (ChildVoice* child : effects) {
        VorPlugin* effect = child->getModule();
        if (!effect->isBypassed())
            ++active;
        else if (effect->isProcessedWhileBypassed())
            child->processWhileBypassed(inputs, start, length);
    }
    if (active == 0) {
        passThrough(inputs, outputs, start, length);
        return;
    }

    // These pointers are shifted by start, while the scratch pairs begin at frame 0. That is why
    // the mix reads index n but writes index start + n.
    float* dry[ParallelChainRouting::kNumChannels] = { inputs[0] + start, inputs[1] + start };
    float** work = chain->getWorkPair();
    float** accumulation = chain->getAccumulationPair();
    // The pair is shared scratch and may still hold the previous piece.
    ParallelChainRouting::clearPair(accumulation, length);
    // Read once per piece, so the feedback values stay constant within it.
    const auto feedback = ParallelChainRouting::FeedbackParameters::fromValues(
        getModulationValue(kFeedback1Parameter), getModulationValue(kFeedback1MixParameter),
        getModulationValue(kFeedback2Parameter), getModulationValue(kFeedback2MixParameter),
        getModulationValue(kFxMixParameter));
    EffectChildren children(effects);
    const bool produced =
        ParallelChainRouting::run(routingMode, children, dry, work, accumulation, length, feedback, feedbackState);

    // Tested after the routing has run, so the effects and the feedback state keep advancing
    // although their result is dropped.
    if (silentOut) {
        if (chain->getChainSettings().silentMutesOutput)
            silence(outputs, start, length);
        else
            copyUnlessSame(inputs, outputs, start, length);
        return;
    }

    // When the routing produced nothing, wet and dry are the same samples and the mix returns the
    // input whatever the amount.
    float** wet = produced ? accumulation : dry;
    BypassFadeRamp& fade = chain->getBypassFade();
    const bool fading = fade.isRunning();
    for (int n = 0; n < length; ++n) {
        float amount = dezipper.next();
        if (fading) {
            const float gain = fade.next();
            // The fade gain acts squared: an amount of 0.8 at gain 0.5 becomes 0.2, so dry 1 and
            // wet 0 give 0.8. One step serves both channels.
            amount *= gain * gain;
        }
        for (int c = 0; c < ParallelChainRouting::kNumChannels; ++c) {
            // Taken before the write below, as the output may be the same buffer as the input.
            const float drySample = dry[c][n];
            outputs[c][start + n] = drySample + (wet[c][n] - drySample) * amount;
        }
    }
    if (fading)
        chain->completeBypassFade();
    dezipper.endSpan();
}
