// Writes the factory content's rotary-speaker responses below a content folder:
//   felu-leslie <content folder>
#include "tools/LeslieImpulseGenerator.h"

int main(int argc, char** argv)
{
    return FeluTools::writeGeneratedFiles("felu-leslie", argc, argv, { FeluTools::generateLeslieImpulses() });
}
