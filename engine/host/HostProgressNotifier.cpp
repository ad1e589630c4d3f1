#include "engine/host/HostProgressNotifier.h"

#include "framework/events/LocalEvents.h"

namespace {

constexpr float kTaskComplete = 1.0f;

} // namespace

HostProgressNotifier::HostProgressNotifier(Vudarar::LocalEvents* events)
{
    if (events == nullptr)
        return;
    subscriptions.subscribe(events->progressStarted, [this](const std::string& name, const std::string& label) {
        tasks[name] = Task { label, 0.0f };
    });
    subscriptions.subscribe(events->progressChanged,
                            [this](const std::string& name, float progress) { tasks[name].progress = progress; });
    subscriptions.subscribe(events->progressEnded, [this](const std::string& name) { tasks.erase(name); });
}

HostProgressNotifier::~HostProgressNotifier() = default;

void HostProgressNotifier::update()
{
    if (tasks.empty())
        return;

    // The first task in name order is shown, unless a later one is under way
    // beyond the whole-number level reached so far.
    const std::string* label = nullptr;
    int level = 0;
    float sum = 0.0f;
    for (const auto& [name, task] : tasks) {
        if (label == nullptr || (task.progress > static_cast<float>(level) && task.progress < kTaskComplete)) {
            label = &task.label;
            level = static_cast<int>(task.progress);
        }
        sum += task.progress;
    }
    const auto count = static_cast<float>(tasks.size());

    if (sum >= count) {
        tasks.clear();
        if (!idle)
            progressEnded();
        idle = true;
        return;
    }

    // A copy: a hook may fire progress events that change the record.
    const std::string shown = *label;
    const float average = sum / count;
    if (idle) {
        idle = false;
        progressStarted(shown);
    } else {
        progressChanged(shown, average);
    }
}
