#pragma once
// The sessions of a many-session fit run as tasks elsewhere: on a Slurm array or with
// GNU parallel, each task one session, and the sessions' tables collected after.
//
// The plan (zelk fit ... --plan slurm|parallel) reads the votes table once, as the
// local run does, and writes OUT/session-tasks/ (made beside it in
// OUT/.session-tasks.partial and put in place whole, so a failed plan leaves the last):
//   plan.txt       the settings every task and the collection read (dimensions,
//                  report page or not, whether --seed and --force were given, the names of a
//                  session folder's files, the command that made it) and the hash of
//                  tasks.csv; its own hash names the plan in every task's result
//   tasks.csv      one row per session, in the order of the local run's sessions.csv:
//                  its task number (the largest session is task 1), key, folder,
//                  seed, sizes, polarity and rule, the message of a session the
//                  reading stopped, and the input lines of its session file
//   t/             task t's staged import (vote file, control file, key tables), and
//                  once the task has ended its result.txt
//   logs/          the Slurm tasks' output
// and beside them the job script OUT/sessions.sbatch or the task list
// OUT/sessions.jobs. Task t (zelk session OUT t) takes only what the plan wrote: it
// runs its staged import in OUT/.<folder>.partial exactly as the local run does and
// swaps the folder in when it finished; a session whose folder already holds the same
// finished run is left as it is. The collection (zelk fit --out OUT --collect) makes
// sessions.csv, legislators.csv, rollcalls.csv and index.html as the local run
// makes them, from the session folders and the tasks' results.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/sessions.hpp"

namespace zelk::cli {

// The folder of a plan in OUT.
inline constexpr const char* sessionTasksName = "session-tasks";

// Writes the plan of `q` for `plan` ("slurm" or "parallel"); `program` is the zelk
// the tasks run, `command` the words of the command that asked (kept in plan.txt
// and compared by --collect). Returns the exit status.
int planSessions(const SessionsRequest& q, const std::string& plan, const std::string& program,
                 const std::vector<std::string>& command, std::ostream& err);

// Runs task t of the plan in `out`: writes only OUT/<folder>/ (through
// OUT/.<folder>.partial) and OUT/session-tasks/t/result.txt. Returns 0 once the result
// is written, whether the session finished or stopped (the result says which).
int runSessionTask(const std::filesystem::path& out, long long task, std::ostream& said);

// Makes the tables beside the sessions from the plan in `out` and the tasks'
// results. A session without a result is said in its row and on `err`; the others are
// collected all the same, and the status is 1. `command` (empty: --out alone) must be
// the plan's command. Refuses (RunError) files under the tables' names that zelk did
// not write, unless `force`.
int collectSessions(const std::filesystem::path& out, const std::vector<std::string>& command,
                    bool force, bool quiet, std::ostream& err);

// The script or list a plan writes in OUT.
std::string sessionPlanScript(const std::string& plan);

}  // namespace zelk::cli
