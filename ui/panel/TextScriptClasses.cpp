#include "ui/panel/TextScriptClasses.h"

#include "ui/panel/CustomEditableVectorBox.h"
#include "ui/panel/PanelScriptClasses.h"

namespace Vudarar {

void addTextScriptSteps()
{
    PanelScriptSteps::add(PanelScriptSteps::kTextBox, "TextBox", &CustomEditableVectorBox::registerScriptClass);
}

} // namespace Vudarar
