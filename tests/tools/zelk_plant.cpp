// Writes a planted data set (vote file and control file) into a directory:
//   zelk_plant DIR LEGISLATORS ROLLCALLS DIMS SEED [ITERATIONS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "planted_data.hpp"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: zelk_plant DIR LEGISLATORS ROLLCALLS DIMS SEED [ITERATIONS]\n");
        return 1;
    }
    const zelk::testing::PlantOptions o = zelk::testing::plantOptionsFromWords(argv);
    const int iterations = argc > 6 ? std::atoi(argv[6]) : 10;
    const auto set = zelk::testing::plantVotes(o);
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "votes.dat", std::ios::binary) << set.votes;
    std::ofstream(dir / "ZELKSTRT_2006.DAT", std::ios::binary)
        << zelk::testing::plantedControl(set, "votes.dat", iterations);
    return 0;
}
