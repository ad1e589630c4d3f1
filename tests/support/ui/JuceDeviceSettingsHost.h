#pragma once
// A settings host for tests that answers the device requests from what JUCE lists
// on this machine: the MIDI inputs by name, and the ALSA output devices with their
// output channel count and rates. Nothing is opened for playback. Header only (its
// one user compiles JUCE's device module); test thread.

#include "engine/host/VorVendorCodes.h"
#include "framework/state/StateJsonWriter.h"
#include "tests/support/RecordingVstHost.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <picojson.h>

#include <memory>
#include <string>

namespace Felu::Test {

class JuceDeviceSettingsHost {
public:
    // Serves both lists through `host` for every later request.
    explicit JuceDeviceSettingsHost(RecordingVstHost& host)
    {
        host.answerVendor(VorVendorCodes::kMidiInputs, VorVendorCodes::kServed, midiInputsText());
        host.answerVendor(VorVendorCodes::kAudioDevices, VorVendorCodes::kServed, audioDevicesText());
    }

    // The names of JUCE's MIDI inputs, as a JSON array of strings.
    static picojson::value midiInputs()
    {
        picojson::array names;
        for (const juce::MidiDeviceInfo& device : juce::MidiInput::getAvailableDevices())
            names.emplace_back(device.name.toStdString());
        return picojson::value(names);
    }

    // JUCE's ALSA output devices: "id" (the position), "name", "nout" and "sr".
    static picojson::value audioDevices()
    {
        picojson::array devices;
        std::unique_ptr<juce::AudioIODeviceType> alsa(juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
        if (alsa == nullptr)
            return picojson::value(devices);
        alsa->scanForDevices();
        const juce::StringArray names = alsa->getDeviceNames(false);
        for (int i = 0; i < names.size(); ++i) {
            picojson::object device;
            device["id"] = picojson::value(static_cast<std::int64_t>(devices.size()));
            device["name"] = picojson::value(names[i].toStdString());
            picojson::array rates;
            std::int64_t outputs = 0;
            if (std::unique_ptr<juce::AudioIODevice> created(alsa->createDevice(names[i], {})); created != nullptr) {
                outputs = created->getOutputChannelNames().size();
                for (const double rate : created->getAvailableSampleRates())
                    rates.emplace_back(static_cast<std::int64_t>(rate));
            }
            device["nout"] = picojson::value(outputs);
            device["sr"] = picojson::value(rates);
            devices.emplace_back(device);
        }
        return picojson::value(devices);
    }

    static std::string midiInputsText() { return Vudarar::StateJsonWriter::toText(midiInputs()); }
    static std::string audioDevicesText() { return Vudarar::StateJsonWriter::toText(audioDevices()); }
};

} // namespace Felu::Test
