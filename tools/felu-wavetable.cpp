// Writes the factory content's generated wavetable (record and raw frames) below a content folder:
//   felu-wavetable <content folder>
#include "tools/WavetableGenerator.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: felu-wavetable <content folder>\n");
        return 2;
    }
    const FeluTools::GeneratedWavetable table = FeluTools::generateWavetable();
    const std::string root(argv[1]);
    for (const auto& [path, bytes] : { std::pair { table.recordPath, table.record },
                                       std::pair { table.dataPath, table.data } }) {
        std::ofstream file(root + "/" + path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "cannot write %s/%s\n", root.c_str(), path.c_str());
            return 1;
        }
    }
    return 0;
}
