// Writes the factory content's ModernAnalogV2 step presets ("LFO/Bank A/") below a content folder:
//   felu-step-presets <content folder>
#include "tools/StepPresetGenerator.h"

int main(int argc, char** argv)
{
    return FeluTools::writeGeneratedFiles("felu-step-presets", argc, argv, FeluTools::generateStepPresets());
}
