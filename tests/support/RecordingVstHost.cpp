/*
 * Plays the host side of the VST 2 callback. The static dispatch forwards to the current host,
 * whose answer() logs the call and replies from values the test has set; vendor requests go on to
 * a second step with its own log and scripted replies. One mutex guards the logs and the vendor
 * scripts, and the getters return copies taken under it. Hosts nest through a saved pointer, so
 * they must be destroyed in reverse order of construction.
 */
#include "tests/support/RecordingVstHost.h"

#include <algorithm>
#include <cstring>

namespace Felu::Test {
namespace {

RecordingVstHost* currentHost = nullptr;

} // namespace

RecordingVstHost::RecordingVstHost() : previous(currentHost)
{
    // The reserved capacity is the limit of each of these two logs: once full, further entries are
    // dropped so that recording does not allocate.
    recorded.reserve(kCallCapacity);
    events.reserve(kEventCapacity);
    timeInfo.sampleRate = 44100.0;
    currentHost = this;
}

RecordingVstHost::~RecordingVstHost() { currentHost = previous; }

VstIntPtr RecordingVstHost::dispatch(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // The callback gets no user pointer, so the host is found through the global; with no current
    // host the answer is 0.
    return currentHost != nullptr ? currentHost->answer(opcode, index, value, ptr, opt) : 0;
}

VstIntPtr RecordingVstHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (recorded.size() < recorded.capacity())
        recorded.push_back(Call { opcode, index, value, opt });
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetVendorString:
        if (ptr != nullptr) {
            // A longer vendor name is cut to leave room for the terminating NUL.
            const std::size_t length = std::min(vendor.size(), kVstNameTextCapacity - 1);
            std::memcpy(ptr, vendor.data(), length);
            static_cast<char*>(ptr)[length] = 0;
        }
        return 1;
    case audioMasterCanDo: {
        if (ptr == nullptr)
            return 0;
        const auto found = canDoAnswers.find(static_cast<const char*>(ptr));
        return found != canDoAnswers.end() ? found->second : 0;
    }
    case audioMasterGetTime:
        // Hands out the record itself, not a copy, so the plug-in reads it after the lock is
        // released.
        return providesTimeInfo ? reinterpret_cast<VstIntPtr>(&timeInfo) : 0;
    case audioMasterProcessEvents: {
        const auto* list = static_cast<const VstEvents*>(ptr);
        if (list == nullptr)
            return 0;
        for (VstInt32 i = 0; i < list->numEvents && events.size() < events.capacity(); ++i) {
            const auto* event = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
            SentEvent sent;
            sent.deltaFrames = event->deltaFrames;
            std::memcpy(sent.bytes, event->midiData, 4);
            events.push_back(sent);
        }
        return 1;
    }
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        return editAnswer;
    case audioMasterVendorSpecific:
        return answerVendorRequest(index, value, ptr);
    case audioMasterGetCurrentProcessLevel:
        return processLevelAnswer;
    case audioMasterUpdateDisplay:
    case audioMasterWantMidi:
    case audioMasterAutomate:
        return 1;
    default:
        return 0;
    }
}

VstIntPtr RecordingVstHost::answerVendorRequest(VstInt32 index, VstIntPtr value, void* ptr)
{
    // The mutex is already held by answer() and must not be locked again here.
    VendorRequest request { index, value, std::nullopt };
    if (sentTextValues.count(value) != 0 && ptr != nullptr)
        request.sentText = std::string(static_cast<const char*>(ptr));
    requests.push_back(std::move(request));
    // For these values `ptr` is input, so nothing is written to it and scripted answers are not
    // consulted.
    if (sentTextValues.count(value) != 0)
        return 0;

    VendorAnswer given;
    // A used-up queue stays in the map, hence the empty test. With one queued and one standing
    // answer, the first request gets the queued one and later requests the standing one.
    if (auto queued = onceAnswers.find(value); queued != onceAnswers.end() && !queued->second.empty()) {
        given = std::move(queued->second.front());
        queued->second.pop_front();
    } else if (auto standing = standingAnswers.find(value); standing != standingAnswers.end()) {
        given = standing->second;
    } else {
        return 0;
    }
    if (ptr != nullptr) {
        const char* handed = nullptr;
        if (given.text) {
            // Kept in a member because `given` ends with this call while the plug-in still holds
            // the pointer.
            answeredText = *given.text;
            handed = answeredText.c_str();
        }
        *static_cast<const char**>(ptr) = handed;
    }
    return given.result;
}

void RecordingVstHost::answerVendor(VstIntPtr value, VstIntPtr result, std::optional<std::string> text)
{
    std::lock_guard<std::mutex> lock(mutex);
    standingAnswers[value] = VendorAnswer { result, std::move(text) };
}

void RecordingVstHost::answerVendorOnce(VstIntPtr value, VstIntPtr result, std::optional<std::string> text)
{
    std::lock_guard<std::mutex> lock(mutex);
    // One-time answers queue up, whereas a new standing answer replaces the old one.
    onceAnswers[value].push_back(VendorAnswer { result, std::move(text) });
}

void RecordingVstHost::clearVendorAnswers()
{
    std::lock_guard<std::mutex> lock(mutex);
    standingAnswers.clear();
    onceAnswers.clear();
}

std::vector<RecordingVstHost::VendorRequest> RecordingVstHost::vendorRequests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

std::vector<VstIntPtr> RecordingVstHost::vendorValues() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<VstIntPtr> values;
    for (const auto& request : requests)
        values.push_back(request.value);
    return values;
}

std::vector<RecordingVstHost::Call> RecordingVstHost::calls() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

int RecordingVstHost::count(VstInt32 opcode) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(
        std::count_if(recorded.begin(), recorded.end(), [opcode](const Call& call) { return call.opcode == opcode; }));
}

std::vector<RecordingVstHost::SentEvent> RecordingVstHost::sentEvents() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return events;
}

void RecordingVstHost::setTempo(double bpm, VstInt32 extraFlags)
{
    std::lock_guard<std::mutex> lock(mutex);
    providesTimeInfo = true;
    timeInfo.tempo = bpm;
    // Flags are replaced, not added to, so extras from an earlier call are dropped.
    timeInfo.flags = kVstTempoValid | extraFlags;
}

void RecordingVstHost::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Capacity survives, so logging calls and events still needs no allocation; time info is kept
    // too.
    recorded.clear();
    events.clear();
    requests.clear();
}

} // namespace Felu::Test
