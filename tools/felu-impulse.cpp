// Writes the factory content's generated impulse (record and raw frames) below a content folder:
//   felu-impulse <content folder>
#include "tools/ImpulseGenerator.h"

int main(int argc, char** argv)
{
    return FeluTools::writeGeneratedSample("felu-impulse", argc, argv, FeluTools::generateImpulse());
}
