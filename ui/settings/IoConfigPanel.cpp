/*
 * Builds the panel around one configuration and ties its lifetime to the frame. The constructor
 * settles the configuration first, then hands each widget a pointer to the same member. removed()
 * drops the panel's reference and a later attached() restores it.
 */
#include "ui/settings/IoConfigPanel.h"

#include "ui/settings/IoHostExchange.h"

#include <optional>
#include <utility>

namespace Vor {

int IoConfigPanel::liveCount = 0;

IoConfigPanel::IoConfigPanel(Vudarar::VstPlugin* engine, const picojson::value& given,
                             const WidgetCreators& creators)
    : engine(engine), configuration(given)
{
    ++liveCount;
    addView(new CloseButton());
    std::optional<picojson::value> answer = IoHostExchange::getConfiguration(engine);
    if (!answer)
        return;
    // Assigned before the loop because a widget may read the configuration in its constructor.
    configuration = answer->is<picojson::object>() ? std::move(*answer) : picojson::value(picojson::object {});
    for (WidgetCreator create : creators)
        if (create != nullptr)
            if (VSTGUI::CView* widget = create(engine, &configuration); widget != nullptr)
                addView(widget);
}

IoConfigPanel::~IoConfigPanel() { --liveCount; }

bool IoConfigPanel::removed(VSTGUI::CView* parent)
{
    const bool result = Panel::removed(parent);
    // Set before forget(), which may destroy the panel; after that call just the local result is
    // used.
    releasedItself = true;
    forget();
    return result;
}

bool IoConfigPanel::attached(VSTGUI::CView* parent)
{
    const bool result = Panel::attached(parent);
    if (releasedItself) {
        releasedItself = false;
        remember();
    }
    return result;
}

} // namespace Vor
