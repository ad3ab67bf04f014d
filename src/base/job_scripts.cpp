/*
 * Turns an ArrayJob into a file that another program runs: a Slurm array script or a list with one
 * command a line. The command arrives as finished shell text and is copied unchanged, so callers
 * quote its words with shellQuote first. They also need unscriptablePath before writing, since the
 * writers do not check the paths themselves. Both writers go through the staged file helpers.
 */
#include "base/job_scripts.hpp"

#include <cstdio>

#include "base/staged_files.hpp"

namespace zelk {

namespace fs = std::filesystem;

// Inside single quotes the shell gives no character but the closing quote a meaning, so a quote in
// the text closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
// empty text becomes '', still one word.
std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string shownPath(const std::string& path) {
    std::string shown;
    // The unsigned type keeps bytes from 0x80 up out of the control range, so UTF-8 names are
    // shown unchanged.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            shown += buf;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string unscriptablePath(const std::string& path, PlanKind kind) {
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) return "it holds a control character";
        if (kind == PlanKind::Slurm && (c == '"' || c == '\\'))
            return "it holds a double quote or a backslash";
    }
    return {};
}

void writeSlurmScript(const fs::path& script, const ArrayJob& job) {
    // The log path inside a #SBATCH line: in double quotes (sbatch reads quoted
    // values), with % doubled, which sbatch would otherwise expand (%j, %A, ...).
    std::string logs;
    for (char c : job.logs.string()) {
        if (c == '%') logs += '%';
        logs += c;
    }
    writeFileStaged(script,
                    "#!/bin/bash\n"
                    "# " +
                        job.title + ": one array task per " + job.taskIs +
                        ". Submit with\n"
                        "#   sbatch " +
                        shellQuote(script.string()) +
                        "\n"
                        "# and, once every task has ended,\n"
                        "#   " +
                        job.collect +
                        "\n"
                        "#SBATCH --job-name=" +
                        job.jobName +
                        "\n"
                        "#SBATCH --array=1-" +
                        std::to_string(job.tasks) +
                        "\n"
                        "#SBATCH --ntasks=1\n"
                        "#SBATCH --cpus-per-task=1\n"
                        "#SBATCH --output=\"" +
                        logs +
                        "/slurm-%A_%a.out\"\n"
                        "exec " +
                        job.command + " \"$SLURM_ARRAY_TASK_ID\"\n");
    // Adds the execute bits to those the file already has, and must follow the write because the
    // file has to exist.
    fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
}

void writeTaskList(const fs::path& file, const ArrayJob& job) {
    // Written as it is made: one line per task, never the whole list in memory.
    StagedFiles files;
    std::ostream& out = files.open(file);
    const std::string head = job.command + " ";
    // The numbers start at 1 to match the range of the Slurm array; with tasks at 0 the file is
    // empty.
    for (int64_t k = 1; k <= job.tasks; ++k) out << head << k << "\n";
    files.close();
    files.commit();
}

}  // namespace zelk
