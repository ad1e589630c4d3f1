// Writes the factory content's generated multisample (sample records, raw frames and the
// multisample file) below a content folder:
//   felu-multisample <content folder>
#include "tools/MultisampleGenerator.h"

int main(int argc, char** argv)
{
    return FeluTools::writeGeneratedFiles("felu-multisample", argc, argv, FeluTools::generateMultisample().files());
}
