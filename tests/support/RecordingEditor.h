#pragma once
// An editor for tests of the plug-in object: records every call it receives as
// text and answers from settable values. UI thread only.

#include "framework/plugin/AudioEffect.h"
#include "framework/events/EditorNotifications.h"

#include <string>
#include <vector>

namespace Felu::Test {

class RecordingEditor : public AEffEditor, public Vudarar::IEditorNotifications {
public:
    explicit RecordingEditor(AudioEffect* effect = nullptr) : AEffEditor(effect) {}

    std::vector<std::string> calls;
    bool openAnswer = true;
    bool wheelAnswer = true;
    bool keyAnswer = true;
    ERect rect { 0, 0, 600, 1000 };

    int countCalls(const std::string& name) const;

    bool getRect(ERect** out) override;
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override { calls.push_back("idle"); }
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    bool onWheel(float distance) override;
    bool setKnobMode(VstInt32 mode) override;

    void afterEditorOpen() override { calls.push_back("afterOpen"); }
    void beforeEditorClose() override { calls.push_back("beforeClose"); }
    void pluginSuspended() override { calls.push_back("suspended"); }
    void pluginResumed() override { calls.push_back("resumed"); }
};

} // namespace Felu::Test
