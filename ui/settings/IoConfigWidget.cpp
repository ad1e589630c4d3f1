/*
 * Passes the widget's engine and configuration on to IoHostExchange, doing nothing without a
 * configuration.
 */
#include "ui/settings/IoConfigWidget.h"

#include "ui/settings/IoHostExchange.h"

namespace Vor {

void IoConfigWidget::apply()
{
    if (configuration != nullptr)
        IoHostExchange::sendConfiguration(engine, *configuration);
}

} // namespace Vor
