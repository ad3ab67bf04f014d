#pragma once
// A nonparametric bootstrap over roll calls, in rooms along its steps:
//   replicate_files  the folder layout, the replicate rule, the files each step
//                    writes and the next reads
//   replicates       the main run checked, each replicate run, replicates on threads
//   alignment        a replicate put into the main run's frame
//   collection       the replicates read, aligned and summarised in the tables
//   plans            the request of `zelk bootstrap` and the job scripts
// The draws and the run seed of a replicate come from the bootstrap seed and its
// number alone, so any replicate can be run again by itself, on any machine, with
// the same numbers. The command line (src/cli) parses the commands.
#include "bootstrap/alignment.hpp"
#include "bootstrap/collection.hpp"
#include "bootstrap/plans.hpp"
#include "bootstrap/replicate_files.hpp"
#include "bootstrap/replicates.hpp"
