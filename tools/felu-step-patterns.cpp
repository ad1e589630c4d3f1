// Writes the factory content's step-sequencer patterns "A" to "H" below a content folder:
//   felu-step-patterns <content folder>
#include "tools/StepPatternGenerator.h"

int main(int argc, char** argv)
{
    return FeluTools::writeGeneratedFiles("felu-step-patterns", argc, argv, FeluTools::generateStepPatterns());
}
