#include "ui/settings/IoConfigPanel.h"

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/IoListBoxes.h"

namespace Vor {
namespace {

// A text box of a widget's skin class that stands in for the widget: it shows the
// class's "text" and holds the engine and the configuration as the widget will.
template <const std::string* Name>
class IoConfigStandIn : public Vudarar::TextVectorBox<Name>, public IoConfigWidget {
public:
    static constexpr std::int32_t kNoTag = -1;

    IoConfigStandIn(Vudarar::VstPlugin* engine, picojson::value* configuration)
        : Vudarar::TextVectorBox<Name>(nullptr, kNoTag), IoConfigWidget(configuration, engine)
    {
    }

    static VSTGUI::CView* create(Vudarar::VstPlugin* engine, picojson::value* configuration)
    {
        return new IoConfigStandIn(engine, configuration);
    }
};

} // namespace

const IoConfigPanel::WidgetCreators& IoConfigPanel::widgetCreators()
{
    static const WidgetCreators creators {
        &IoConfigStandIn<&ioMidiInDevicesListClassName>::create,
        &IoConfigStandIn<&ioAudioSampleRateClassName>::create,
        &IoConfigStandIn<&ioAudioDevicesListClassName>::create,
        &IoConfigStandIn<&ioAudioBufferSizeClassName>::create,
        &IoConfigStandIn<&ioAudioTempoClassName>::create,
    };
    return creators;
}

} // namespace Vor
