// Writes the factory content's generated wavetable (record and raw frames) below a content folder:
//   felu-wavetable <content folder>
#include "tools/WavetableGenerator.h"

int main(int argc, char** argv)
{
    return FeluTools::writeGeneratedSample("felu-wavetable", argc, argv, FeluTools::generateWavetable());
}
