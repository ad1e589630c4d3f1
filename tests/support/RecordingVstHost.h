#pragma once
// A VST 2 host for tests: answers the host callback (vendor, canDo, time info,
// edit notifications) and records every call. One host is current at a time; its
// callback is safe from several threads and allocates nothing once recording is set up.

#include "framework/platform/Vst2Interface.h"

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Felu::Test {

class RecordingVstHost {
public:
    static constexpr std::size_t kCallCapacity = 1 << 16;
    static constexpr std::size_t kEventCapacity = 1 << 14;

    struct Call {
        VstInt32 opcode = 0;
        VstInt32 index = 0;
        VstIntPtr value = 0;
        float opt = 0.0f;
    };

    // A scripted answer to an audioMasterVendorSpecific request of one value: the return
    // code, and the text the host sets through `ptr` (a `const char**`), or a null pointer.
    struct VendorAnswer {
        VstIntPtr result = 0;
        std::optional<std::string> text;
    };

    // One audioMasterVendorSpecific request, in call order; `sentText` is the text a
    // request of a value in sentTextValues carried, copied during the call.
    struct VendorRequest {
        VstInt32 index = 0;
        VstIntPtr value = 0;
        std::optional<std::string> sentText;
    };

    // A MIDI event received through audioMasterProcessEvents.
    struct SentEvent {
        VstInt32 deltaFrames = 0;
        unsigned char bytes[4] = { 0, 0, 0, 0 };
    };

    // Becomes the current host (the previous one returns when this one goes).
    RecordingVstHost();
    ~RecordingVstHost();
    RecordingVstHost(const RecordingVstHost&) = delete;
    RecordingVstHost& operator=(const RecordingVstHost&) = delete;

    audioMasterCallback callback() const { return &dispatch; }

    // Answers (set before the plug-in asks).
    std::string vendor = "Felu Test Host";
    std::map<std::string, VstIntPtr> canDoAnswers;
    bool providesTimeInfo = false;
    VstTimeInfo timeInfo {};
    VstIntPtr editAnswer = 1;
    VstIntPtr processLevelAnswer = 0;

    // Vendor answers (requests and answers allocate: UI-thread exchanges only). A value
    // without an answer gets 0 and `ptr` untouched; one-time answers come first, in order.
    void answerVendor(VstIntPtr value, VstIntPtr result, std::optional<std::string> text);
    void answerVendorOnce(VstIntPtr value, VstIntPtr result, std::optional<std::string> text);
    // Drops every scripted vendor answer (clear() keeps them).
    void clearVendorAnswers();
    // Values whose `ptr` is a NUL-terminated text the plug-in sends.
    std::set<VstIntPtr> sentTextValues;
    std::vector<VendorRequest> vendorRequests() const;
    std::vector<VstIntPtr> vendorValues() const;

    std::vector<Call> calls() const;
    int count(VstInt32 opcode) const;
    std::vector<SentEvent> sentEvents() const;
    // The time-info record the host hands out; change it between blocks.
    void setTempo(double bpm, VstInt32 extraFlags = 0);
    void clear();

private:
    static VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr answerVendorRequest(VstInt32 index, VstIntPtr value, void* ptr);

    mutable std::mutex mutex;
    std::vector<Call> recorded;
    std::vector<SentEvent> events;
    std::map<VstIntPtr, VendorAnswer> standingAnswers;
    std::map<VstIntPtr, std::deque<VendorAnswer>> onceAnswers;
    std::vector<VendorRequest> requests;
    // The text handed out by the last served request; valid until the next one.
    std::string answeredText;
    RecordingVstHost* previous;
};

} // namespace Felu::Test
