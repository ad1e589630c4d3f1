// Writes the factory content's generated impulse (record and raw frames) below a content folder:
//   felu-impulse <content folder>
#include "tools/ImpulseGenerator.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: felu-impulse <content folder>\n");
        return 2;
    }
    const FeluTools::GeneratedImpulse impulse = FeluTools::generateImpulse();
    const std::string root(argv[1]);
    for (const auto& [path, bytes] : { std::pair { impulse.recordPath, impulse.record },
                                       std::pair { impulse.dataPath, impulse.data } }) {
        std::ofstream file(root + "/" + path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "cannot write %s/%s\n", root.c_str(), path.c_str());
            return 1;
        }
    }
    return 0;
}
