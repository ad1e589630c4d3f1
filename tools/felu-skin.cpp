// Writes the factory panel's skin images below a content folder:
//   felu-skin <content folder>
#include "tools/SkinGenerator.h"

int main(int argc, char** argv)
{
    return FeluTools::writeGeneratedFiles("felu-skin", argc, argv, FeluTools::generateFactorySkin());
}
