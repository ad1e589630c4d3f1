// Prints where this machine keeps the engine's content and settings.

#include "framework/platform/DataFolder.h"

#include <cstdio>

int main()
{
    std::printf("Data folder: %s\n", Vudarar::DataFolder::path().c_str());
    return 0;
}
