// Writes the factory content's drum noises and kits ("Drums/") below a content folder:
//   felu-drum-content <content folder>
#include "tools/DrumContentGenerator.h"

int main(int argc, char** argv)
{
    return FeluTools::writeGeneratedFiles("felu-drum-content", argc, argv, FeluTools::generateDrumContent());
}
