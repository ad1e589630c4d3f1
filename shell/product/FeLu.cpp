/*
 * Puts the product's face on the engine: it installs the editor, and answers the host's text
 * queries from the description, the parameter table and fixed display texts. Display queries go
 * through productDisplayText first and fall back to the engine when it gives null. Texts leave
 * through copyBoundedText, limited to the VST capacities.
 */
#include "shell/product/FeLu.h"

#include "framework/platform/BoundedText.h"
#include "framework/plugin/PluginDescription.h"
#include "shell/product/ProductLifecycle.h"
#include "shell/product/ProductPaths.h"
#include "ui/panel/editor/EngineEditor.h"
#include "ui/panel/frontend/FrontEndEditor.h"
#include "ui/settings/IoPopupButton.h"

#include <algorithm>
#include <mutex>

namespace Vor {

namespace {

VSTGUI::CView* makeSettingsButton(EngineVst& engine) { return new IoPopupButton(&engine); }

} // namespace

void FeLu::installFrontEnd()
{
    // The factories are static and shared by the whole process; call_once sets them a single time
    // and makes a concurrent caller wait until they are in place.
    static std::once_flag installed;
    std::call_once(installed, [] {
        EngineEditor::setFrontEndFactory(&Vudarar::FrontEndEditor::makeForPlugin);
        Vudarar::FrontEndEditor::setSettingsButtonFactory(&makeSettingsButton);
    });
}

FeLu::FeLu(audioMasterCallback hostCallback) : EngineVstWrapper(hostCallback, productDataFolder(), Product::kDataFileName)
{
    // The factories are set before the editor is built, so it finds them in place from the start.
    installFrontEnd();
    setEditor(new EngineEditor(this, [] { ProductLifecycle::record(ProductLifecycle::kEditor); }));
}

int FeLu::threeWayPosition(float value)
{
    // Midpoints fall to the lower step: 0.25 gives 0.9999 and position 0, 0.3 gives about 1.1 and
    // position 1, 0.75 gives 1.9999 and still 1, 0.8 gives about 2.1 and position 2.
    const double position = static_cast<double>(2.0f * value) + kPositionRounding;
    // Written as a negated comparison because NaN fails every comparison and so lands on 0. The
    // callers index three-element arrays with the result, so it must stay within 0..2.
    if (!(position >= 1.0))
        return 0;
    return position >= 2.0 ? 2 : 1;
}

const char* FeLu::getReverbText(VstInt32 index)
{
    return kReverbTexts[static_cast<std::size_t>(threeWayPosition(getParameter(index)))];
}

const char* FeLu::getDriveText(VstInt32 index)
{
    return kDriveTexts[static_cast<std::size_t>(threeWayPosition(getParameter(index)))];
}

const char* FeLu::productDisplayText(VstInt32 index)
{
    if (std::find(kSwitchParameters.begin(), kSwitchParameters.end(), index) != kSwitchParameters.end())
        return getParameter(index) >= kOnThreshold ? kOnText : kOffText;
    if (index == kDriveParameter)
        return getDriveText(index);
    if (index == kReverbParameter)
        return getReverbText(index);
    return nullptr;
}

void FeLu::getParameterDisplay(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    if (const char* fixed = productDisplayText(index))
        Vudarar::copyBoundedText(text, fixed, kVstParameterTextCapacity);
    else
        EngineVst::getParameterDisplay(index, text);
}

void FeLu::getParameterName(VstInt32 index, char* text)
{
    // An index outside the table yields an empty name.
    Vudarar::copyBoundedText(text, ParametersHolder::parameters.getParameterName(index), kVstParameterTextCapacity);
}

void FeLu::getParameterLabel(VstInt32 index, char* label) { Vudarar::copyBoundedText(label, "", kVstParameterTextCapacity); }

bool FeLu::getEffectName(char* name)
{
    Vudarar::copyBoundedText(name, EngineDescriptionHolder::description.getName(), kVstNameTextCapacity);
    return true;
}

bool FeLu::getVendorString(char* text)
{
    Vudarar::copyBoundedText(text, EngineDescriptionHolder::description.getVendorName(), kVstNameTextCapacity);
    return true;
}

bool FeLu::getProductString(char* text)
{
    Vudarar::copyBoundedText(text, EngineDescriptionHolder::description.getProductName(), kVstNameTextCapacity);
    return true;
}

} // namespace Vor

// The caller takes over the new object; nothing here keeps or deletes it.
AudioEffect* createEffectInstance(audioMasterCallback hostCallback) { return new Vor::FeLu(hostCallback); }
