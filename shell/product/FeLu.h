#pragma once
// The product: the engine class built over the product's data folder, with its editor
// and its own display texts for a few switch and mode parameters. UI thread, except
// the text queries, which the host may make from any thread.

#include "shell/product/EngineVstWrapper.h"

#include <array>

namespace Vor {

class FeLu : public EngineVstWrapper {
public:
    // Parameters shown as "ON" from kOnThreshold up, else "OFF".
    static constexpr std::array<VstInt32, 5> kSwitchParameters = { 1, 20, 22, 24, 26 };
    static constexpr float kOnThreshold = 0.5f;
    static constexpr const char* kOnText = "ON";
    static constexpr const char* kOffText = "OFF";
    // Three-way parameters.
    static constexpr VstInt32 kDriveParameter = 19;
    static constexpr VstInt32 kReverbParameter = 28;
    static constexpr std::array<const char*, 3> kDriveTexts = { "Smooth", "Crunch", "Sizzle" };
    static constexpr std::array<const char*, 3> kReverbTexts = { "Room", "Plate", "Hall" };
    // The three-way position is the integer part of 2v + kPositionRounding, held to 0..2.
    static constexpr double kPositionRounding = 0.4999;

    // Builds the engine over the product's data folder and installs its editor.
    explicit FeLu(audioMasterCallback hostCallback);

    // The engine editor's scripted front end and, inside the product's own host, its
    // settings button; installed by the first product object of the process.
    static void installFrontEnd();

    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;

    // The texts of the three-way parameters for the current value of parameter `index`.
    const char* getReverbText(VstInt32 index);
    const char* getDriveText(VstInt32 index);

    // The three-way position of a value, 0..2; 0 for NaN.
    static int threeWayPosition(float value);

private:
    // The product's own text for parameter `index`, or null for the engine's.
    const char* productDisplayText(VstInt32 index);
};

} // namespace Vor

// The VST 2 creation hook: a product engine without JUCE's GUI guard.
AudioEffect* createEffectInstance(audioMasterCallback hostCallback);
