// Writes a harness's seed inputs into a folder, one file each, for a soak's
// starting corpus.
//
//   fuzz_NAME_seeds FOLDER
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

// Supplied by the seeds.cpp linked in, so one main serves every harness.
std::vector<std::vector<uint8_t>> FuzzSeeds();

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const auto seeds = FuzzSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        // Numbered from seed-000 in list order: a second run overwrites the same names, but files
        // left by a longer list stay.
        std::snprintf(name, sizeof name, "seed-%03zu", i);
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
        // Also catches a file that could not be opened, since a failed open leaves the stream
        // failed.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), dir.c_str());
    return 0;
}
