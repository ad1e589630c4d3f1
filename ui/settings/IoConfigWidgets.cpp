/*
 * Supplies the table of factory functions that the panel's constructor walks, so its order is the
 * order in which the widgets are added.
 */
#include "ui/settings/IoConfigPanel.h"

#include "ui/settings/IoAudioDevicesList.h"
#include "ui/settings/IoAudioSampleRateSelector.h"
#include "ui/settings/IoMidiInDevicesList.h"
#include "ui/settings/ioAudioBufferSizeSlider.h"
#include "ui/settings/ioTempoEditor.h"

namespace Vor {

const IoConfigPanel::WidgetCreators& IoConfigPanel::widgetCreators()
{
    // Built on the first call; an entry left out would be null, which the panel skips.
    static const WidgetCreators creators {
        &IoMidiInDevicesList::create,
        &IoAudioSampleRateSelector::create,
        &IoAudioDevicesList::create,
        &ioAudioBufferSizeSlider::create,
        &ioTempoEditor<&ioAudioTempoClassName>::create,
    };
    return creators;
}

} // namespace Vor
