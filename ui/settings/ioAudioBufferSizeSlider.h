#pragma once
// The settings panel's buffer-size slider: 64 to 2048 samples on a logarithmic
// scale, the size shown as its caption; the size goes to the host when an edit ends
// on a size other than the configured one. UI thread only.

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/IoSettingsClassNames.h"
#include "ui/widgets/controls/Slider.h"

#include <cstdint>

namespace Vor {

class ioAudioBufferSizeSlider : public Vudarar::Slider<&ioAudioBufferSizeClassName>, public IoConfigWidget {
public:
    static constexpr std::int32_t kNoTag = -1;
    static constexpr std::int32_t kDefaultSteps = 0;
    static constexpr std::int32_t kDefaultBufferSize = 512;
    // The smallest size; a configured size below it is shown and placed as this one.
    static constexpr std::int32_t kMinBufferSize = 64;
    static constexpr const char* kMemberName = "bufferSize";

    ioAudioBufferSizeSlider(Vudarar::VstPlugin* engine, picojson::value* configuration);

    static VSTGUI::CView* create(Vudarar::VstPlugin* engine, picojson::value* configuration)
    {
        return new ioAudioBufferSizeSlider(engine, configuration);
    }

    // The size of a slider value: 2^(5v + 6) truncated to an even number.
    static std::int32_t sizeOf(float value);
    // The slider value of a size of at least kMinBufferSize.
    static float valueOf(std::int32_t size);

    // The configured integer size, else kDefaultBufferSize.
    std::int32_t getBufferSize() const;

    // Sets the value and shows its size (the configured one while the value has not moved).
    void notifyListener(float newValue) override;
    // Ends the edit; a size other than the configured one is stored and sent.
    void endEdit() override;

private:
    void showSize();

    // The size the configuration held when the value was last placed, and that value.
    std::int32_t shownSize = kDefaultBufferSize;
    float placedValue = 0.0f;
};

} // namespace Vor
