/*
 * Plays an instrument under the base class's block loop and writes down what that loop does.
 * processReplacing notes the block and resets the position, then runs the base loop; the render,
 * control-rate and MIDI overrides add their steps to one ordered list. Rendering a span moves the
 * position that later ticks and MIDI steps are stamped with. State calls go on to the base, with a
 * test payload added, unless a fixed text is set.
 */
#include "tests/support/RecordingInstrument.h"

#include "framework/platform/DenormalGuard.h"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>

namespace Felu::Test {

RecordingInstrument::RecordingInstrument(Vudarar::LocalEvents* owner, UidRegistry* registry, const std::string& uid,
                                         int parameterCount, std::uint32_t controlPeriod)
    : InternalPlugin(owner, registry, uid), controlPeriodSamples(controlPeriod), numParameters(parameterCount)
{
    // These capacities are also limits: a full list drops further entries, since growing it would
    // allocate on the audio thread.
    steps.reserve(kRecordCapacity);
    blocks.reserve(kRecordCapacity);
    applied.reserve(kRecordCapacity);
    resizeParameters(numParameters);
}

std::vector<RecordingInstrument::Step> RecordingInstrument::spans() const
{
    std::vector<Step> result;
    for (const Step& step : steps)
        if (step.kind == Step::Span)
            result.push_back(step);
    return result;
}

std::vector<RecordingInstrument::Step> RecordingInstrument::midiSteps() const
{
    std::vector<Step> result;
    for (const Step& step : steps)
        if (step.kind == Step::Midi)
            result.push_back(step);
    return result;
}

int RecordingInstrument::countCalls(const std::string& prefix) const
{
    // A prefix match: "volume 1" finds "volume 1 0.5" but also "volume 10 0.5", so end the prefix
    // with a space to pin the channel.
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.compare(0, prefix.size(), prefix) == 0;
    }));
}

void RecordingInstrument::clearRecords()
{
    // Clearing keeps the vectors' capacity, so no new reservation is needed. State and playback
    // counters are not reset.
    steps.clear();
    blocks.clear();
    applied.clear();
    calls.clear();
    refreshWords.clear();
}

void RecordingInstrument::record(const Step& step)
{
    if (steps.size() < steps.capacity())
        steps.push_back(step);
}

std::string RecordingInstrument::getParameterName(int index) { return "Parameter " + std::to_string(index); }

bool RecordingInstrument::isParameterBipolar(int index)
{
    return std::find(bipolarParameters.begin(), bipolarParameters.end(), index) != bipolarParameters.end();
}

void RecordingInstrument::applyParameter(int index, float value)
{
    if (applied.size() < applied.capacity())
        applied.emplace_back(index, value);
}

void RecordingInstrument::processReplacing(Vudarar::IMidiEventsSource& events, float** inputs, float** outputs,
                                           int numSamples)
{
    Block block;
    block.numSamples = numSamples;
    block.inputs = inputs;
    block.outputs = outputs;
    block.controlRegister = Vudarar::DenormalGuard::readControlRegister();
    // Must look before the base runs, since rendering writes to these buffers. Null channels are
    // skipped; one non-zero sample marks the block as not cleared.
    if (outputs != nullptr)
        for (int c = 0; c < outputsChecked; ++c)
            if (outputs[c] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    if (outputs[c][i] != 0.0f)
                        block.outputsClearedOnEntry = false;
    if (blocks.size() < blocks.capacity())
        blocks.push_back(block);
    blockPosition = 0;
    InternalPlugin::processReplacing(events, inputs, outputs, numSamples);
}

void RecordingInstrument::renderSubBlockReplacing(float** inputs, float** outputs, int start, int length)
{
    Step step { Step::Span, start, length };
    record(step);
    // After a span with start 64 and length 32, the next tick or MIDI step is stamped 96. Step and
    // position are set before the throw, so a failing render still leaves its record.
    blockPosition = start + length;
    if (throwOnRender)
        throw std::runtime_error("render failed");
    if (renderer)
        renderer(inputs, outputs, start, length);
}

void RecordingInstrument::renderSubBlock(float** inputs, float** outputs, int start, int length)
{
    // Both render paths log the same kind of step, and the renderer is not told which was used.
    renderSubBlockReplacing(inputs, outputs, start, length);
}

void RecordingInstrument::processControlRate()
{
    Step step { Step::Tick, blockPosition };
    record(step);
}

void RecordingInstrument::processMidiEvent(const unsigned char* bytes)
{
    Step step { Step::Midi, blockPosition };
    step.bytes[0] = bytes[0];
    step.bytes[1] = bytes[1];
    step.bytes[2] = bytes[2];
    record(step);
}

void RecordingInstrument::parametersChanged(const std::uint64_t words[kNumMaskWords])
{
    for (int word = 0; word < kNumMaskWords; ++word)
        refreshWords.push_back(words[word]);
}

void RecordingInstrument::setSampleRate(float rate) { calls.push_back(fmt::format("setSampleRate {}", rate)); }

void RecordingInstrument::setBlockSize(std::int32_t size) { calls.push_back(fmt::format("setBlockSize {}", size)); }

void RecordingInstrument::volume(int channel, float value) { calls.push_back(fmt::format("volume {} {}", channel, value)); }

void RecordingInstrument::pan(int channel, float value) { calls.push_back(fmt::format("pan {} {}", channel, value)); }

void RecordingInstrument::pitchBend(int channel, float value)
{
    calls.push_back(fmt::format("pitchBend {} {}", channel, value));
}

void RecordingInstrument::getState(picojson::value& object)
{
    // The base goes first because the next line needs `object` to hold a JSON object already.
    InternalPlugin::getState(object);
    object.get<picojson::object>()["payload"] = picojson::value(payload);
}

bool RecordingInstrument::setState(const std::string& text)
{
    ++setStateCalls;
    lastSetStateText = text;
    return InternalPlugin::setState(text);
}

bool RecordingInstrument::setState(const picojson::value& value)
{
    // A missing or non-text payload leaves the old one in place. The object test comes first
    // because contains() may only be asked of an object.
    if (value.is<picojson::object>() && value.contains("payload") && value.get("payload").is<std::string>())
        payload = value.get("payload").get<std::string>();
    return InternalPlugin::setState(value);
}

std::string RecordingInstrument::getStateAsString(bool compressed)
{
    ++stateTextRequests;
    // A set text wins even when empty, and `compressed` then has no effect.
    if (stateText)
        return *stateText;
    return InternalPlugin::getStateAsString(compressed);
}

} // namespace Felu::Test
