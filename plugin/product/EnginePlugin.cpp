/*
 * Builds the processor handed to the host. createProductProcessor installs the JUCE services, then
 * asks createEnginePlugin for the engine, whose construction is moved to the message thread when
 * the caller is on another one. If that yields null, the failure is logged and alerted and a
 * silent processor takes the engine's place.
 */
#include "plugin/product/EnginePlugin.h"

#include "framework/platform/AlertService.h"
#include "plugin/product/JuceServices.h"
#include "shell/entry/EngineEntryPoint.h"

#include <cstdlib>
#include <cstring>

namespace Felu::Plugin {

namespace {

AEffect* failingEntryPoint(audioMasterCallback)
{
    return nullptr;
}

// The variable is read again at each creation. The value must be exactly "1": unset, "0" or "true"
// all select the real entry point.
juce::ModuleHandle::MainCall entryPoint()
{
    const char* fail = std::getenv(kFailEntryVariable);
    if (fail != nullptr && std::strcmp(fail, "1") == 0)
        return &failingEntryPoint;
    return &Vor::entryPoint_detailsFromJsonFiles;
}

// Carries the arguments to the message thread and the result back. It lives on the stack of
// createEnginePlugin, which is sound because that function does not go on until
// createOnMessageThread has returned.
struct CreationRequest {
    int blockSize;
    double sampleRate;
    juce::AudioProcessor::WrapperType wrapperType;
    juce::AudioPluginInstance* created = nullptr;
};

void* createOnMessageThread(void* data)
{
    auto* request = static_cast<CreationRequest*>(data);
    // The kind of the plug-in being created is kept per thread: carry it over.
    juce::AudioProcessor::setTypeOfNextNewPlugin(request->wrapperType);
    request->created = juce::MVCVSTPluginFormat::createInstanceFromEntryPoint(
        entryPoint(), request->blockSize, juce::Array<int>(), kProductIdentifier, request->sampleRate);
    // Put back so that a processor made later on this thread does not inherit the kind set for
    // this one.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return nullptr;
}

void useNativeTitleBarWhenStandalone()
{
    if (juce::JUCEApplicationBase::isStandaloneApp() && juce::TopLevelWindow::getNumTopLevelWindows() == 1)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow(0))
            window->setUsingNativeTitleBar(true);
}

} // namespace

std::unique_ptr<juce::AudioPluginInstance> createEnginePlugin(int blockSize, float sampleRate)
{
    useNativeTitleBarWhenStandalone();

    // The engine is the message thread's: it is built and opened there. The caller
    // waits; a caller holding the message manager's lock already stands in for it.
    CreationRequest request{blockSize, (double) sampleRate, juce::PluginHostType::getPluginLoadedAs()};
    auto* messageManager = juce::MessageManager::getInstance();
    // A thread that holds the lock keeps the message thread from running, so posting the call and
    // waiting for it would deadlock; it makes the call itself instead.
    if (messageManager->isThisTheMessageThread() || messageManager->currentThreadHasLockedMessageManager())
        createOnMessageThread(&request);
    else
        messageManager->callFunctionOnMessageThread(&createOnMessageThread, &request);
    return std::unique_ptr<juce::AudioPluginInstance>(request.created);
}

std::unique_ptr<juce::AudioParameterBool> createBypassParameter()
{
    return std::make_unique<juce::AudioParameterBool>(juce::ParameterID{kBypassParameterID}, kBypassParameterName,
                                                      false);
}

juce::AudioProcessor* createProductProcessor()
{
    // Has to come first: the failure alert below goes through the service installed here.
    installJuceServices();

    if (auto engine = createEnginePlugin(kInitialBlockSize, kInitialSampleRate)) {
        // The engine is handed its bypass from outside, while InertProcessor creates its own as a
        // member.
        if (auto* hosted = dynamic_cast<juce::MVCVSTPluginInstance*>(engine.get()))
            hosted->adoptHostBypass(createBypassParameter());
        return engine.release();
    }

    juce::Logger::writeToLog(juce::String(kProductName) + ": " + kCreationFailedMessage);
    Vudarar::AlertRequest alert;
    alert.title = kCreationFailedTitle;
    alert.message = kCreationFailedMessage;
    alert.kind = Vudarar::AlertKind::Stop;
    Vudarar::AlertService::get()->show(alert);
    return new InertProcessor();
}

// ---------------------------------------------------------------------------

InertProcessor::InertProcessor()
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

void InertProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The buffer can arrive with old samples in it, so silence has to be written, not just left.
    buffer.clear();
    midi.clear();
}

void InertProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

// Accepts exactly one shape, no main input and a stereo main output; a mono output or an enabled
// input is refused.
bool InertProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().isDisabled()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

} // namespace Felu::Plugin
