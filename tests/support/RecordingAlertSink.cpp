/*
 * Records alert requests and replies from a queue of scripted button indexes, all under one mutex;
 * the scoped helper makes a recorder the installed service.
 */
#include "tests/support/RecordingAlertSink.h"

namespace Felu::Test {

int RecordingAlertSink::show(const Vudarar::AlertRequest& request)
{
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back(request);
    // The request is kept either way: a script of 2, 1 answers 2, then 1, then 0 from there on.
    if (answers.empty())
        return 0;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingAlertSink::scriptAnswers(std::vector<int> scripted)
{
    std::lock_guard<std::mutex> lock(mutex);
    answers.assign(scripted.begin(), scripted.end());
}

std::vector<Vudarar::AlertRequest> RecordingAlertSink::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

std::size_t RecordingAlertSink::count() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded.size();
}

void RecordingAlertSink::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Unused answers go too, so script them after clearing.
    recorded.clear();
    answers.clear();
}

ScopedAlertSink::ScopedAlertSink() : sink(std::make_shared<RecordingAlertSink>())
{
    Vudarar::AlertService::install(sink);
}

ScopedAlertSink::~ScopedAlertSink() { Vudarar::AlertService::install(nullptr); }

} // namespace Felu::Test
