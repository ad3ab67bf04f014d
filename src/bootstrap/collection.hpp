#pragma once
// The collection: every replicate folder of the plan read, aligned to the main run
// and summarised in the bootstrap tables.
#include <filesystem>
#include <ostream>
#include <vector>

#include "bootstrap/alignment.hpp"

namespace zelk::bootstrap {

// Reads every replicate folder of the plan and writes the tables: "bootstrap.csv"
// (replicate, legislator, aligned coordinates; in one dimension also the rank),
// "bootstrap-legislators.csv" (per legislator: main coordinates, standard errors,
// 2.5 % and 97.5 % percentiles; in one dimension also of the rank),
// "bootstrap-rollcalls.csv" (per roll call: share of replicates that drew it) and
// "bootstrap-replicates.csv" (per replicate: seed, status, message). A replicate
// folder without a result stops the collection with the list of missing ones.
// Each replicate is aligned to the main configuration by `alignment`. Returns the
// number of failed replicates.
int collect(const std::filesystem::path& dir, std::ostream& out,
            Alignment alignment = Alignment::Similarity);

// The p-quantile (0..1) of sorted values, linear between order statistics
// (position p (m - 1) of m values, 0-based).
double quantileSorted(const std::vector<double>& sorted, double p);

}  // namespace zelk::bootstrap
