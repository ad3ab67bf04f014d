#pragma once
// The plans that run a command's tasks elsewhere: a job script for a Slurm array, in
// which task k runs one command with the number k, or a task list with one such
// command a line (for GNU parallel). Every path in them is a single-quoted shell word;
// a path that no quoting keeps whole in every reader of the script is refused before
// anything is written. The bootstrap's replicates and the sessions of an archive fit
// are planned alike, so the writing lives below both.

#include <cstdint>
#include <filesystem>
#include <string>

namespace zelk {

// `text` as one shell word: in single quotes, a single quote written '\''.
std::string shellQuote(const std::string& text);

// A path as a one-line message shows it: control characters as \xHH.
std::string shownPath(const std::string& path);

enum class PlanKind { Slurm, Parallel };

// Why `path` cannot be written into a plan of `kind`, or an empty text when it can:
// a line end or another control character (no quoting makes a line end safe for
// every reader of the script), and for Slurm a double quote or a backslash, which
// sbatch's reading of an #SBATCH value would take apart.
std::string unscriptablePath(const std::string& path, PlanKind kind);

// An array of `tasks` tasks, task k running `command` followed by the number k.
struct ArrayJob {
    std::string command;         // the words before the task number, already quoted
    int64_t tasks = 0;           // 1..tasks
    std::string title;           // "zelk bootstrap": the command that wrote the plan
    std::string jobName;         // Slurm's --job-name
    std::string taskIs;          // "replicate": the script says "one array task per replicate"
    std::string collect;         // the command that combines the tasks, already quoted
    std::filesystem::path logs;  // Slurm: the folder of the tasks' output files
};

// The Slurm job script of `job` at `script` (executable), written through the staged
// writer. The output path of each task is written in double quotes with % doubled, as
// sbatch reads an #SBATCH value.
void writeSlurmScript(const std::filesystem::path& script, const ArrayJob& job);

// The task list of `job` at `file`, one command a line for the tasks 1..tasks, written
// as it is made.
void writeTaskList(const std::filesystem::path& file, const ArrayJob& job);

}  // namespace zelk
