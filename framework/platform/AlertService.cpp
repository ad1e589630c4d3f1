/*
 * Routes alerts to one process-wide service, held in a slot that starts with a logging default
 * which writes to standard error and returns at once.
 */
#include "framework/platform/AlertService.h"

#include "framework/platform/ServiceSlot.h"

#include <cstdio>

namespace Vudarar {
namespace {
namespace AlertServiceHelpers {
ServiceSlot<AlertService>& slot()
{
    static ServiceSlot<AlertService> s(std::make_shared<LoggingAlertService>());
    return s;
}
} // namespace AlertServiceHelpers

} // namespace

std::shared_ptr<AlertService> AlertService::get() { return AlertServiceHelpers::slot().get(); }

void AlertService::install(std::shared_ptr<AlertService> service) { AlertServiceHelpers::slot().install(std::move(service)); }

const char* alertKindName(AlertKind kind)
{
    switch (kind) {
    case AlertKind::Note: return "note";
    case AlertKind::Caution: return "caution";
    case AlertKind::Stop: return "stop";
    case AlertKind::Plain: return "plain";
    }
    // Reached only by a value outside the enumerators, so callers still get a printable string.
    return "note";
}

int LoggingAlertService::show(const AlertRequest& request)
{
    std::fprintf(stderr, "[alert:%s] %s: %s\n", alertKindName(request.kind), request.title.c_str(),
                 request.message.c_str());
    // Index 0 is the first button, so displayAlert() answers false while this service is
    // installed.
    return 0;
}

} // namespace Vudarar
