#pragma once
// User-facing alerts. The engine asks the installed service; the shell installs
// a windowed one, tests a recording sink. The default only logs, never blocks.

#include <memory>
#include <string>
#include <vector>

namespace Vudarar {

enum class AlertKind { Note, Caution, Stop, Plain };

struct AlertRequest {
    std::string title;
    std::string message;
    AlertKind kind = AlertKind::Note;
    std::vector<std::string> buttons; // at most three, the first is the default
};

class AlertService {
public:
    static constexpr int kMaxButtons = 3;
    static constexpr int kDismissed = 3;

    virtual ~AlertService() = default;
    // Answers the pressed button 0..2, or kDismissed.
    virtual int show(const AlertRequest& request) = 0;

    // The process-wide service; never null.
    static std::shared_ptr<AlertService> get();
    // Installs a service; null restores the logging default.
    static void install(std::shared_ptr<AlertService> service);
};

// Headless default: one line on standard error, answers the default button.
class LoggingAlertService : public AlertService {
public:
    int show(const AlertRequest& request) override;
};

const char* alertKindName(AlertKind kind);

} // namespace Vudarar
