#include "ui/panel/TextScriptClasses.h"

#include "ui/panel/CustomDropDownMenu.h"
#include "ui/panel/CustomEditableVectorBox.h"
#include "ui/panel/CustomParameterDisplayer.h"
#include "ui/panel/PanelScriptClasses.h"

namespace Vudarar {

void addTextScriptSteps()
{
    PanelScriptSteps::add(PanelScriptSteps::kTextBox, "TextBox", &CustomEditableVectorBox::registerScriptClass);
    PanelScriptSteps::add(PanelScriptSteps::kDropDown, "DropDown", &CustomDropDownMenu::registerScriptClass);
    PanelScriptSteps::add(PanelScriptSteps::kParameterDisplayer, "ParameterDisplayer",
                          &CustomParameterDisplayer::registerScriptClass);
}

} // namespace Vudarar
