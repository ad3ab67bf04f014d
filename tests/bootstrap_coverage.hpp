#pragma once
// Coverage of bootstrap intervals on planted data: the planted points are turned
// onto the main configuration (the same alignment the replicates get), and a
// legislator's coordinate is covered when the planted value lies between its 2.5 %
// and 97.5 % percentiles in bootstrap-legislators.csv.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bootstrap/bootstrap.hpp"
#include "planted_data.hpp"

namespace zelk::testing {

struct Coverage {
    int legislators = 0;
    std::vector<double> share;      // per dimension: covered share of the legislators
    std::vector<double> meanWidth;  // per dimension: mean interval width
    // One dimension: the share whose planted rank lies in the rank interval.
    double rankShare = 0;
};

// `dir` holds the tables of a bootstrap of the run on `set` (every planted
// legislator kept by screening, as with the planted sets of the tests).
inline Coverage plantedCoverage(const std::filesystem::path& dir, const PlantedSet& set) {
    std::ifstream in(dir / "bootstrap-legislators.csv");
    std::string line;
    std::getline(in, line);
    const int d = set.dims;
    const int n = set.legislators;
    std::vector<float> main(static_cast<size_t>(n) * d), lo(main.size()), hi(main.size());
    std::vector<char> seen(static_cast<size_t>(n), 0);
    std::vector<double> rankLo(static_cast<size_t>(n)), rankHi(static_cast<size_t>(n));
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        std::string cell;
        while (std::getline(s, cell, ',')) f.push_back(cell);
        const int i = std::stoi(f[0]) - 1;
        if (i < 0 || i >= n) continue;
        seen[static_cast<size_t>(i)] = 1;
        for (int k = 0; k < d; ++k) {
            main[static_cast<size_t>(i) * d + k] = std::stof(f[static_cast<size_t>(3 + 4 * k)]);
            lo[static_cast<size_t>(i) * d + k] = std::stof(f[static_cast<size_t>(5 + 4 * k)]);
            hi[static_cast<size_t>(i) * d + k] = std::stof(f[static_cast<size_t>(6 + 4 * k)]);
        }
        if (d == 1) {
            rankLo[static_cast<size_t>(i)] = std::stod(f[9]);
            rankHi[static_cast<size_t>(i)] = std::stod(f[10]);
        }
    }
    std::vector<float> truth(set.points.begin(), set.points.end());
    zelk::bootstrap::alignToMain(truth, main, seen, n, d);
    Coverage c;
    c.share.assign(static_cast<size_t>(d), 0.0);
    c.meanWidth.assign(static_cast<size_t>(d), 0.0);
    for (int i = 0; i < n; ++i) {
        if (!seen[static_cast<size_t>(i)]) continue;
        ++c.legislators;
        for (int k = 0; k < d; ++k) {
            const size_t at = static_cast<size_t>(i) * d + k;
            if (truth[at] >= lo[at] && truth[at] <= hi[at]) c.share[static_cast<size_t>(k)] += 1;
            c.meanWidth[static_cast<size_t>(k)] += hi[at] - lo[at];
        }
    }
    if (d == 1) {
        // Planted ranks among the kept legislators, on the main run's side.
        for (int i = 0; i < n; ++i) {
            if (!seen[static_cast<size_t>(i)]) continue;
            double rank = 1;
            for (int m = 0; m < n; ++m)
                if (seen[static_cast<size_t>(m)] &&
                    truth[static_cast<size_t>(m)] < truth[static_cast<size_t>(i)])
                    rank += 1;
            if (rank >= rankLo[static_cast<size_t>(i)] && rank <= rankHi[static_cast<size_t>(i)])
                c.rankShare += 1;
        }
        c.rankShare /= c.legislators;
    }
    for (int k = 0; k < d; ++k) {
        c.share[static_cast<size_t>(k)] /= c.legislators;
        c.meanWidth[static_cast<size_t>(k)] /= c.legislators;
    }
    return c;
}

}  // namespace zelk::testing
