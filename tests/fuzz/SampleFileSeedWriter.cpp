// Writes the generated seed files of the sample-file fuzzer into the folder given as the only
// argument, one file per seed ("seed-NN").

#include "tests/support/SampleFileSeeds.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> seeds = Felu::Test::sampleFileSeeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "seed-%02zu", i);
        const std::string path = std::string(argv[1]) + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
        if (!out) {
            std::fprintf(stderr, "cannot write \"%s\"\n", path.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to \"%s\"\n", seeds.size(), argv[1]);
    return 0;
}
