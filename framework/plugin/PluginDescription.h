#pragma once
// The fixed per-product configuration of one engine: identity towards the host,
// layout, editor size, meters and named settings. Loaded once on the host's main
// thread, then only read, by any thread at once.

#include "framework/state/Serializable.h"

#include <picojson.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vudarar {

struct VuMeterDescription {
    std::string name;
    std::string target;
    int32_t channel = 0;
};

class PluginDescription {
public:
    virtual ~PluginDescription();

    virtual std::vector<std::string> getCanDoList() const = 0;
    virtual std::string getVstId() const = 0;
    virtual bool isSynth() const = 0;
    virtual std::string getName() const = 0;
    virtual std::string getProductName() const = 0;
    virtual std::string getVendorName() const = 0;
    virtual int32_t getVendorVersion() const = 0;
    virtual int32_t getPatchFormatVersion() const = 0;
    virtual int32_t getNumInputs() const = 0;
    virtual int32_t getNumOutputs() const = 0;
    virtual std::string getOutputName(int32_t index) const = 0;
    virtual std::string getInputName(int32_t index) const = 0;
    virtual int32_t getNumPrograms() const = 0;
    virtual bool hasMidiOut() const = 0;
    virtual int32_t getPluginCategory() const = 0;
    virtual int32_t getTailSize() const = 0;
    virtual int32_t getInitialDelay() const = 0;
    virtual bool hasInputVu() const = 0;
    virtual bool hasOutputVu() const = 0;
    virtual int32_t getVuMeterRefreshMs() const;
    virtual int32_t getVuMeterPeakHoldMs() const;
    virtual bool getVuMeterDbMode() const;
    virtual float getVuMeterDbMin() const;
    virtual float getVuMeterDbMax() const;
    virtual std::vector<VuMeterDescription> getVuMeters() const;
    virtual int32_t getControlRate() const = 0;
    virtual int32_t getNumDecimators() const;
    virtual int32_t getEditorWidth() const = 0;
    virtual int32_t getEditorHeight() const = 0;
    virtual int32_t getEditorMinWidth() const = 0;
    virtual int32_t getEditorMinHeight() const = 0;
    virtual std::string getInitialPreset() const = 0;
    virtual bool hasJavascriptSupport() const = 0;
    virtual bool useCompression() const = 0;
    virtual bool wantsPanelPresetNotifications() const = 0;
    virtual int32_t getModulatorsRate() const = 0;
    virtual bool getBool(const std::string& key, bool fallback) const = 0;
    virtual std::string getString(const std::string& key, const std::string& fallback) const = 0;
    virtual int64_t getInt(const std::string& key, int64_t fallback) const = 0;
    virtual const picojson::value& getValue(const std::string& key) const = 0;
    virtual float getFloat(const std::string& key, float fallback) const = 0;
    virtual int32_t getMidiNoteDisplayOffset() const = 0;
    virtual int32_t getPitchBendRangeUp() const = 0;
    virtual int32_t getPitchBendRangeDown() const = 0;
    virtual int32_t getMaxCrossInstancesNotesCount() const = 0;
    virtual float getInputLevelScaling() const;
    virtual float getOutputLevelScaling() const;

    // The product's data folder; set by the engine wrapper after construction.
    std::string dataFolder;
};

// The description answered from one JSON object. A member of another type than
// its getter reads answers the getter's default; real getters also take integers.
class JsonPluginDescription : public PluginDescription, public Serializable {
public:
    JsonPluginDescription();
    // Applies `text` as state (inflated first when zlib data); a parse failure leaves it empty.
    explicit JsonPluginDescription(const std::string& text);

    std::vector<std::string> getCanDoList() const override;
    std::string getVstId() const override;
    bool isSynth() const override;
    std::string getName() const override;
    std::string getProductName() const override;
    std::string getVendorName() const override;
    int32_t getVendorVersion() const override;
    int32_t getPatchFormatVersion() const override;
    int32_t getNumInputs() const override;
    int32_t getNumOutputs() const override;
    std::string getOutputName(int32_t index) const override;
    std::string getInputName(int32_t index) const override;
    int32_t getNumPrograms() const override;
    bool hasMidiOut() const override;
    int32_t getPluginCategory() const override;
    int32_t getTailSize() const override;
    int32_t getInitialDelay() const override;
    bool hasInputVu() const override;
    bool hasOutputVu() const override;
    int32_t getVuMeterRefreshMs() const override;
    int32_t getVuMeterPeakHoldMs() const override;
    bool getVuMeterDbMode() const override;
    float getVuMeterDbMin() const override;
    float getVuMeterDbMax() const override;
    std::vector<VuMeterDescription> getVuMeters() const override;
    int32_t getControlRate() const override;
    int32_t getNumDecimators() const override;
    int32_t getEditorWidth() const override;
    int32_t getEditorHeight() const override;
    int32_t getEditorMinWidth() const override;
    int32_t getEditorMinHeight() const override;
    std::string getInitialPreset() const override;
    bool hasJavascriptSupport() const override;
    bool useCompression() const override;
    bool wantsPanelPresetNotifications() const override;
    int32_t getModulatorsRate() const override;
    bool getBool(const std::string& key, bool fallback) const override;
    std::string getString(const std::string& key, const std::string& fallback) const override;
    int64_t getInt(const std::string& key, int64_t fallback) const override;
    const picojson::value& getValue(const std::string& key) const override;
    float getFloat(const std::string& key, float fallback) const override;
    int32_t getMidiNoteDisplayOffset() const override;
    int32_t getPitchBendRangeUp() const override;
    int32_t getPitchBendRangeDown() const override;
    int32_t getMaxCrossInstancesNotesCount() const override;
    float getInputLevelScaling() const override;
    float getOutputLevelScaling() const override;

    using Serializable::setState;
    void getState(picojson::value& out) override;
    // Replaces the description when `in` is an object; otherwise false and unchanged.
    bool setState(const picojson::value& in) override;

    // Lays every top-level member of `other` over this one; `other` is consumed.
    void mergeFrom(JsonPluginDescription& other);

    // The six capabilities answered when "canDo" is absent.
    static const std::vector<std::string>& defaultCanDoList();

protected:
    picojson::value json;

private:
    int32_t intOr(const std::string& key, int32_t fallback) const;
    // A member holding an integer, or `fallback`; other types count as absent.
    int32_t integerTestedOr(const std::string& key, int32_t fallback) const;
};

// The VST 2 four-character id: the first four characters, first in the most
// significant byte; 0 for a text shorter than four characters.
uint32_t packFourCharacterId(const std::string& text);

} // namespace Vudarar
