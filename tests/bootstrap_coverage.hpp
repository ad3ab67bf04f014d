#pragma once
// Coverage of bootstrap intervals on planted data: the planted points are placed
// onto the main configuration by a turn, a scale and a shift, and a legislator's
// coordinate is covered when the placed value lies between its 2.5 % and 97.5 %
// percentiles in bootstrap-legislators.csv.
#include <algorithm>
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
    // Per dimension: the covered share of the legislators, the planted points placed
    // onto the main configuration by a turn, a scale and a shift (least squares):
    // the votes fix a configuration only up to those, so the planted points are put
    // where the main run's frame has them before they are compared.
    std::vector<double> share;
    std::vector<double> meanWidth;  // per dimension: mean interval width
    // One dimension: the share whose planted rank lies in the rank interval.
    double rankShare = 0;
    // The same shares with the planted points only turned onto the main ones (the
    // alignment the replicates get), neither scaled nor shifted.
    std::vector<double> turnedShare;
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
    // The similar placement: both centred, the planted points turned onto the
    // main ones, scaled by least squares, shifted onto the main centre.
    std::vector<double> truthMean(static_cast<size_t>(d), 0.0), mainMean(truthMean);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (!seen[static_cast<size_t>(i)]) continue;
        ++kept;
        for (int k = 0; k < d; ++k) {
            truthMean[static_cast<size_t>(k)] += truth[static_cast<size_t>(i) * d + k];
            mainMean[static_cast<size_t>(k)] += main[static_cast<size_t>(i) * d + k];
        }
    }
    for (int k = 0; k < d; ++k) {
        truthMean[static_cast<size_t>(k)] /= std::max(kept, 1);
        mainMean[static_cast<size_t>(k)] /= std::max(kept, 1);
    }
    std::vector<float> similar(truth.size()), mainCentred(main.size());
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < d; ++k) {
            const size_t at = static_cast<size_t>(i) * d + k;
            similar[at] = static_cast<float>(truth[at] - truthMean[static_cast<size_t>(k)]);
            mainCentred[at] = static_cast<float>(main[at] - mainMean[static_cast<size_t>(k)]);
        }
    }
    zelk::bootstrap::alignToMain(similar, mainCentred, seen, n, d,
                                  zelk::bootstrap::Alignment::Rotation);
    double cross = 0.0, square = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!seen[static_cast<size_t>(i)]) continue;
        for (int k = 0; k < d; ++k) {
            const size_t at = static_cast<size_t>(i) * d + k;
            cross += static_cast<double>(similar[at]) * mainCentred[at];
            square += static_cast<double>(similar[at]) * similar[at];
        }
    }
    const double scale = square > 0.0 ? cross / square : 1.0;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < d; ++k) {
            const size_t at = static_cast<size_t>(i) * d + k;
            similar[at] =
                static_cast<float>(scale * similar[at] + mainMean[static_cast<size_t>(k)]);
        }
    }
    zelk::bootstrap::alignToMain(truth, main, seen, n, d, zelk::bootstrap::Alignment::Rotation);
    Coverage c;
    c.turnedShare.assign(static_cast<size_t>(d), 0.0);
    c.meanWidth.assign(static_cast<size_t>(d), 0.0);
    c.share.assign(static_cast<size_t>(d), 0.0);
    for (int i = 0; i < n; ++i) {
        if (!seen[static_cast<size_t>(i)]) continue;
        ++c.legislators;
        for (int k = 0; k < d; ++k) {
            const size_t at = static_cast<size_t>(i) * d + k;
            if (truth[at] >= lo[at] && truth[at] <= hi[at])
                c.turnedShare[static_cast<size_t>(k)] += 1;
            if (similar[at] >= lo[at] && similar[at] <= hi[at])
                c.share[static_cast<size_t>(k)] += 1;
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
        c.turnedShare[static_cast<size_t>(k)] /= c.legislators;
        c.share[static_cast<size_t>(k)] /= c.legislators;
        c.meanWidth[static_cast<size_t>(k)] /= c.legislators;
    }
    return c;
}

}  // namespace zelk::testing
