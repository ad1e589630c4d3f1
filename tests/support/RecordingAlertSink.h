#pragma once
// Alert service for tests: keeps every request in order and answers from a
// script of button indexes (0 when the script runs out). Never blocks.

#include "framework/platform/AlertService.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Felu::Test {

class RecordingAlertSink : public Vudarar::AlertService {
public:
    int show(const Vudarar::AlertRequest& request) override;

    void scriptAnswers(std::vector<int> answers);
    std::vector<Vudarar::AlertRequest> requests() const;
    std::size_t count() const;
    void clear();

private:
    mutable std::mutex mutex;
    std::vector<Vudarar::AlertRequest> recorded;
    std::deque<int> answers;
};

// Installs a fresh sink for its lifetime, then restores the default service.
class ScopedAlertSink {
public:
    ScopedAlertSink();
    ~ScopedAlertSink();
    RecordingAlertSink& operator*() { return *sink; }
    RecordingAlertSink* operator->() { return sink.get(); }

private:
    std::shared_ptr<RecordingAlertSink> sink;
};

} // namespace Felu::Test
