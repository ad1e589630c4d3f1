/*
 * Brings the host's latency figure for a plug-in into line with the one its own processor gives.
 * It drains the message queue, asks the VST3 processor directly, then keeps dispatching messages
 * until the two agree or time runs out. The caller gets the host's figure either way, so a timeout
 * shows only as a value that differs from the processor's.
 */
#include "tools/felu-host/PreparedLatency.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

// JUCE's dispatch of one event or message (defined by juce_events, not declared in its
// headers; runDispatchLoopUntil calls it).
namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace FeluHost {

namespace {

// How long one wait for an announcement sleeps before the latency is read again.
constexpr int kAnnouncementPollMs = 1;

void serveWaitingMessages()
{
    // Passing true makes the call return false once nothing is pending, so this empties the queue
    // without blocking.
    while (juce::dispatchNextMessageOnSystemQueue(true)) {
    }
}

} // namespace

std::optional<int> processorLatency(juce::AudioPluginInstance& plugin)
{
    struct ComponentOf : juce::ExtensionsVisitor {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions(visitor);
    if (visitor.component == nullptr)
        return std::nullopt;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    if (visitor.component->queryInterface(Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor))
            != Steinberg::kResultOk
        || processor == nullptr)
        return std::nullopt;
    const auto latency = static_cast<int>(processor->getLatencySamples());
    // queryInterface handed over a counted reference, which has to be given back once the latency
    // is read.
    processor->release();
    return juce::jmax(0, latency);
}

int serveUntilLatencyAnnounced(juce::AudioPluginInstance& plugin, int limitMs)
{
    serveWaitingMessages();
    const auto expected = processorLatency(plugin);
    if (! expected)
        return juce::jmax(0, plugin.getLatencySamples());
    const auto until = juce::Time::getMillisecondCounterHiRes() + limitMs;
    // Both sides are clamped at zero, so a negative host figure matches a processor latency of 0.
    // A limit of 0 skips the waiting.
    while (juce::jmax(0, plugin.getLatencySamples()) != *expected && juce::Time::getMillisecondCounterHiRes() < until) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(kAnnouncementPollMs);
        serveWaitingMessages();
    }
    return juce::jmax(0, plugin.getLatencySamples());
}

} // namespace FeluHost
