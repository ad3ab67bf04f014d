// Coverage of the bootstrap intervals on a planted set whose run and bootstrap are in
// DIR (made with zelk_plant DIR LEGISLATORS ROLLCALLS DIMS SEED, zelk, zelk bootstrap):
//   zelk_coverage DIR LEGISLATORS ROLLCALLS DIMS SEED
#include <cstdio>
#include <cstdlib>

#include "bootstrap_coverage.hpp"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: zelk_coverage DIR LEGISLATORS ROLLCALLS DIMS SEED\n");
        return 1;
    }
    const zelk::testing::PlantOptions o = zelk::testing::plantOptionsFromWords(argv);
    const auto set = zelk::testing::plantVotes(o);
    const auto c = zelk::testing::plantedCoverage(argv[1], set);
    for (size_t k = 0; k < c.share.size(); ++k)
        std::printf("dimension %zu: coverage %.3f of %d legislators, mean 95%% width %.3f\n", k + 1,
                    c.share[k], c.legislators, c.meanWidth[k]);
    for (size_t k = 0; k < c.turnedShare.size(); ++k)
        std::printf("dimension %zu: coverage %.3f with the planted points only turned\n", k + 1,
                    c.turnedShare[k]);
    if (c.share.size() == 1) std::printf("rank: coverage %.3f\n", c.rankShare);
    return 0;
}
