/*
 * Turns the results of a planned bootstrap into four CSV tables and returns how many replicates
 * failed. The plan is read first, then compared with the finished run, then the result files are
 * looked for, so no table is begun before these checks pass. One pass over the replicates aligns
 * each successful one and feeds both the row-by-row tables and the samples kept in memory for each
 * legislator. Those samples are summarised afterwards, with quantileSorted reading the percentiles
 * from sorted copies. The staged files are committed together at the end, once no more results
 * have to be read.
 */
#include "bootstrap/collection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "bootstrap/alignment.hpp"
#include "bootstrap/replicate_files.hpp"
#include "driver/finished_run.hpp"

namespace zelk::bootstrap {

namespace fs = std::filesystem;

// With 5 values and p = 0.025 the position is 0.1, so the result is the first value plus a tenth
// of the gap to the second. Empty input gives NaN, which fixed prints as NA; the early return also
// keeps size() - 1 from wrapping around.
double quantileSorted(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return std::nan("");
    const double pos = p * static_cast<double>(sorted.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(pos));
    // At p = 1, or with a single value, lo is already the last index. The clamp keeps hi inside
    // the vector, and f is then 0.
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    const double f = pos - static_cast<double>(lo);
    return sorted[lo] + f * (sorted[hi] - sorted[lo]);
}

int collect(const fs::path& dir, std::ostream& out, Alignment alignment) {
    const Plan plan = readPlan(dir);
    // The run in DIR must be the one the plan was made on: a run made again since, or
    // files changed since, would pass the old replicates off as its own.
    if (readFinishedRun(dir).digest != plan.run)
        throw BootstrapError("zelk: the run in " + dir.string() +
                             " has changed since the bootstrap was planned (it was run again, "
                             "or its files were replaced): plan the bootstrap again with zelk "
                             "bootstrap DIR --replicates B");
    const MainRun main = readMain(dir);
    const int n = main.nLegislators, r = main.nRollCalls, d = main.nDims;
    std::vector<int64_t> missing;
    // Looks for every result file before opening one, so that the error can name the gaps together
    // instead of stopping at the first.
    for (int64_t b = 1; b <= plan.replicates; ++b)
        if (!fs::exists(replicateDir(dir, b) / resultFile)) missing.push_back(b);
    if (!missing.empty()) {
        std::string list;
        // At most 20 numbers are named: with 25 missing, the message gives the count 25, the first
        // 20 numbers and then dots.
        for (size_t k = 0; k < missing.size() && k < 20; ++k) {
            if (k > 0) list += ' ';
            list += std::to_string(missing[k]);
        }
        if (missing.size() > 20) list += " ...";
        throw BootstrapError("zelk: " + std::to_string(missing.size()) + " of " +
                             std::to_string(plan.replicates) + " replicates have no result yet (" +
                             list + "): run zelk replicate DIR b for each");
    }

    Aligner aligner(main.coords, n, d, alignment);
    std::vector<double> mainRank;
    // The mask of ones marks every legislator as present, so the main ranks cover all n. In more
    // than one dimension mainRank stays empty and is not indexed, since columns then equals d.
    if (d == 1) mainRank = ranksOf(main.coords, std::vector<char>(static_cast<size_t>(n), 1), n);
    // Per legislator and coordinate (and rank in one dimension): the aligned values.
    const int columns = d + (d == 1 ? 1 : 0);
    // Indexed as i * columns + c: in one dimension slot 0 holds coordinates and slot 1 ranks; in
    // two dimensions the legislator at index 2 has its second coordinate at 2 * 2 + 1 = 5.
    std::vector<std::vector<double>> values(static_cast<size_t>(n) * columns);
    std::vector<int64_t> drawn(static_cast<size_t>(r), 0);
    // The long and the replicate tables are written as the replicates are read.
    StagedFile longFile(dir / "bootstrap.csv"), replicateFile(dir / "bootstrap-replicates.csv");
    std::string longTable = "replicate,legislator";
    for (int k = 1; k <= d; ++k) longTable += ",coord" + std::to_string(k);
    if (d == 1) longTable += ",rank";
    longTable += "\n";
    std::string replicateTable = "replicate,run_seed,status,legislators,message\n";
    int failed = 0;
    for (int64_t b = 1; b <= plan.replicates; ++b) {
        // Writes what the previous pass built, which is the header on the first pass, so only one
        // replicate's rows are held as text. The last replicate's rows are still pending when the
        // loop ends.
        longFile.write(longTable);
        replicateFile.write(replicateTable);
        longTable.clear();
        replicateTable.clear();
        ReplicateResult res = readResult(dir, b, plan, n, r, d);
        // Counts replicates, not draws: a roll call drawn three times in one replicate adds one.
        // Failed replicates count too, as this runs before they are skipped, which matches the
        // later division by plan.replicates.
        for (int j = 0; j < r; ++j)
            if (res.counts[static_cast<size_t>(j)] > 0) ++drawn[static_cast<size_t>(j)];
        const int present =
            static_cast<int>(std::count(res.present.begin(), res.present.end(), char(1)));
        replicateTable += std::to_string(b) + "," + std::to_string(res.runSeed) + "," +
                          (res.ok ? "ok" : "failed") + "," + std::to_string(present) + "," +
                          csvText(res.message) + "\n";
        // A failed replicate keeps its line in the replicate table but adds nothing to the samples
        // behind the standard errors and percentiles.
        if (!res.ok) {
            ++failed;
            continue;
        }
        aligner.align(res.coords, res.present);
        std::vector<double> rank;
        // Ranked after the alignment, so that ranks and coordinates describe the same
        // configuration.
        if (d == 1) rank = ranksOf(res.coords, res.present, n);
        for (int i = 0; i < n; ++i) {
            // An absent legislator gets no row and no value, so sample sizes can differ between
            // legislators.
            if (!res.present[static_cast<size_t>(i)]) continue;
            longTable += std::to_string(b) + "," + std::to_string(i + 1);
            for (int k = 0; k < d; ++k) {
                const double v = res.coords[static_cast<size_t>(i) * d + k];
                values[static_cast<size_t>(i) * columns + k].push_back(v);
                longTable.append(",").append(fixed(v));
            }
            if (d == 1) {
                values[static_cast<size_t>(i) * columns + 1].push_back(
                    rank[static_cast<size_t>(i)]);
                longTable.append(",").append(fixed(rank[static_cast<size_t>(i)], 1));
            }
            longTable += "\n";
        }
    }

    std::string legTable = "legislator,identifier,replicates";
    for (int k = 1; k <= d; ++k) {
        const std::string c = std::to_string(k);
        legTable += ",coord" + c + ",se" + c + ",p025_" + c + ",p975_" + c;
    }
    if (d == 1) legTable += ",rank,rank_se,rank_p025,rank_p975";
    legTable += "\n";
    for (int i = 0; i < n; ++i) {
        legTable += std::to_string(i + 1) + "," +
                    csvText(trimRight(main.identifiers[static_cast<size_t>(i)])) + "," +
                    std::to_string(values[static_cast<size_t>(i) * columns].size());
        for (int c = 0; c < columns; ++c) {
            std::vector<double> v = values[static_cast<size_t>(i) * columns + c];
            const double centre =
                c < d ? static_cast<double>(main.coords[static_cast<size_t>(i) * d + c])
                      : mainRank[static_cast<size_t>(i)];
            double se = std::nan("");
            // One value has no spread, so the standard error stays NaN and prints as NA. The
            // divisor is the count less one: values 1, 2, 3 have mean 2 and squared deviations
            // summing to 2, which gives 1.
            if (v.size() >= 2) {
                double mean = 0;
                for (double x : v) mean += x;
                mean /= static_cast<double>(v.size());
                double ss = 0;
                for (double x : v) ss += (x - mean) * (x - mean);
                se = std::sqrt(ss / static_cast<double>(v.size() - 1));
            }
            std::sort(v.begin(), v.end());
            const int dec = c < d ? 6 : 2;
            for (const double x : {centre, se, quantileSorted(v, 0.025), quantileSorted(v, 0.975)})
                legTable.append(",").append(fixed(x, dec));
        }
        legTable += "\n";
    }

    std::string rcTable = "rollcall,column,drawn_share\n";
    for (int j = 0; j < r; ++j) {
        rcTable += std::to_string(j + 1) + "," +
                   std::to_string(main.rollCallSource[static_cast<size_t>(j)]) + "," +
                   fixed(static_cast<double>(drawn[static_cast<size_t>(j)]) /
                             static_cast<double>(plan.replicates),
                         4) +
                   "\n";
    }
    // The rows of the last replicate, which the loop left unwritten.
    longFile.write(longTable);
    replicateFile.write(replicateTable);
    StagedFile legFile(dir / "bootstrap-legislators.csv"), rcFile(dir / "bootstrap-rollcalls.csv");
    legFile.write(legTable);
    rcFile.write(rcTable);
    // Commits come after every table is built and written, so an exception from reading or
    // aligning a replicate leaves before the first of them.
    longFile.commit();
    legFile.commit();
    rcFile.commit();
    replicateFile.commit();
    out << "zelk bootstrap: " << plan.replicates << " replicates, " << failed
        << " failed (bootstrap seed " << plan.seed
        << "); tables bootstrap.csv, bootstrap-legislators.csv, bootstrap-rollcalls.csv, "
           "bootstrap-replicates.csv in "
        << dir.string() << "\n";
    if (failed > 0) {
        out << "zelk bootstrap: the failed replicates and their messages are in "
               "bootstrap-replicates.csv\n";
    }
    return failed;
}

}  // namespace zelk::bootstrap
