#pragma once
// Prints what a hosted plug-in tells the host about its parameters while the
// test host listens: "gesture" records at each begin and end of an edit and
// "param-changed" records at each new value, in the order they arrive. The
// plug-in calls from its UI thread (the host's message thread); a lock keeps
// lines whole should another thread call.

#include "tools/felu-host/Report.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

namespace FeluHost {

class ParameterRecorder : private juce::AudioProcessorListener {
public:
    // Listens to `plugin` for the recorder's life.
    ParameterRecorder(juce::AudioProcessor& plugin, Report& report);
    ~ParameterRecorder() override;
    ParameterRecorder(const ParameterRecorder&) = delete;
    ParameterRecorder& operator=(const ParameterRecorder&) = delete;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

    void gesture(int index, const char* edge);
    juce::String nameOf(int index) const;

    juce::AudioProcessor& plugin;
    Report& report;
    std::mutex lock;
};

} // namespace FeluHost
