/*
 * Registers itself as a listener on a processor and writes one report line for each parameter
 * value and gesture edge it is told of. Both gesture callbacks share one helper, which adds the
 * parameter's name. The processor and the report are held by reference, so both must outlive the
 * recorder.
 */
#include "tools/felu-host/ParameterRecorder.h"

namespace FeluHost {

namespace {
constexpr int kNameLength = 1024;
constexpr int kValueDecimals = 6;
} // namespace

ParameterRecorder::ParameterRecorder(juce::AudioProcessor& processor, Report& out) : plugin(processor), report(out)
{
    plugin.addListener(this);
}

ParameterRecorder::~ParameterRecorder()
{
    // Without this the processor would keep a pointer to a destroyed listener.
    plugin.removeListener(this);
}

void ParameterRecorder::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value)
{
    const std::lock_guard<std::mutex> guard(lock);
    report.line("param-changed", {{"index", juce::String(index)}, {"value", juce::String(value, kValueDecimals)}});
}

void ParameterRecorder::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    gesture(index, "begin");
}

void ParameterRecorder::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    gesture(index, "end");
}

void ParameterRecorder::gesture(int index, const char* edge)
{
    const std::lock_guard<std::mutex> guard(lock);
    report.line("gesture", {{"index", juce::String(index)}, {"name", nameOf(index)}, {"edge", edge}});
}

juce::String ParameterRecorder::nameOf(int index) const
{
    const auto& parameters = plugin.getParameters();
    // An index outside the parameter list gives an empty name instead of an out-of-range access,
    // and the gesture is still reported.
    return juce::isPositiveAndBelow(index, parameters.size()) ? parameters[index]->getName(kNameLength) : juce::String();
}

} // namespace FeluHost
