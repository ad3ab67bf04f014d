#include "bootstrap/plans.hpp"

#include <cstdio>

#include "bootstrap/collection.hpp"
#include "bootstrap/replicate_files.hpp"
#include "bootstrap/replicates.hpp"

namespace zelk::bootstrap {

namespace fs = std::filesystem;

namespace {

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// A path as a one-line message shows it: control characters as \xHH.
std::string shownPath(const std::string& path) {
    std::string shown;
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

}  // namespace

fs::path directoryPath(const std::string& arg) {
    fs::path p = fs::absolute(arg).lexically_normal();
    if (p.filename().empty() && p.has_parent_path()) p = p.parent_path();
    return p;
}

std::string programPath(const char* argv0) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.string();
    return fs::absolute(argv0).string();
}

void runBootstrap(const BootstrapRequest& q, const std::string& program, std::ostream& out) {
    const fs::path& dir = q.dir;
    if (!q.plan.empty() && q.plan != "slurm" && q.plan != "parallel")
        throw BootstrapError("zelk bootstrap: --plan takes slurm or parallel, not '" + q.plan +
                             "'");
    if (q.collectOnly) {
        if (q.replicates >= 0 || !q.plan.empty() || q.haveSeed)
            throw BootstrapError("zelk bootstrap: --collect takes no other option");
        collect(dir, out, q.alignment);
        return;
    }
    if (q.replicates < 0) throw BootstrapError("zelk bootstrap: --replicates B is missing");
    if (q.replicates < 1 || q.replicates > maxReplicates)
        throw BootstrapError("zelk bootstrap: --replicates must be between 1 and " +
                             std::to_string(maxReplicates));
    if (!q.plan.empty()) {
        // The paths go into a script: one that holds a line end or another control
        // character is refused (quoting cannot make a line end safe in every reader
        // of the script), and for sbatch a double quote or backslash too, which its
        // reading of #SBATCH values would take apart.
        for (const std::string& path : {dir.string(), program}) {
            for (unsigned char c : path) {
                if (c < 0x20 || c == 0x7f)
                    throw BootstrapError("zelk bootstrap: --plan cannot write the path " +
                                         shownPath(path) +
                                         " into a job script: it holds a control character; "
                                         "move the run to a folder whose name has none");
                if (q.plan == "slurm" && (c == '"' || c == '\\'))
                    throw BootstrapError("zelk bootstrap: --plan slurm cannot write the path " +
                                         shownPath(path) +
                                         " into a #SBATCH line: it holds a double quote or a "
                                         "backslash");
            }
        }
    }
    const int64_t replicates = q.replicates;
    prepare(dir, replicates, q.haveSeed ? &q.seed : nullptr, out);
    if (q.plan.empty()) {
        runReplicates(dir, q.threads, out);
        collect(dir, out, q.alignment);
        return;
    }
    const std::string self = shellQuote(program), where = shellQuote(dir.string());
    if (q.plan == "slurm") {
        const fs::path script = dir / "bootstrap.sbatch";
        // The log path inside a #SBATCH line: in double quotes (sbatch reads quoted
        // values), with % doubled, which sbatch would otherwise expand (%j, %A, ...).
        std::string logs;
        for (char c : (replicatesDir(dir) / "logs").string()) {
            if (c == '%') logs += '%';
            logs += c;
        }
        writeWhole(script,
                   "#!/bin/bash\n"
                   "# zelk bootstrap: one array task per replicate. Submit with\n"
                   "#   sbatch " +
                       shellQuote(script.string()) +
                       "\n"
                       "# and, once every task has ended,\n"
                       "#   zelk bootstrap " +
                       where +
                       " --collect\n"
                       "#SBATCH --job-name=zelk-bootstrap\n"
                       "#SBATCH --array=1-" +
                       std::to_string(replicates) +
                       "\n"
                       "#SBATCH --ntasks=1\n"
                       "#SBATCH --cpus-per-task=1\n"
                       "#SBATCH --output=\"" +
                       logs +
                       "/slurm-%A_%a.out\"\n"
                       "exec " +
                       self + " replicate " + where + " \"$SLURM_ARRAY_TASK_ID\"\n");
        fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec,
                        fs::perm_options::add);
        out << "zelk bootstrap: wrote " << script.string() << "\n  sbatch "
            << shellQuote(script.string()) << "\n  zelk bootstrap " << where << " --collect\n";
    } else {
        const fs::path jobs = dir / "bootstrap.jobs";
        // Written as it is made: one line per task, never the whole list in memory.
        StagedFile file(jobs);
        const std::string head = self + " replicate " + where + " ";
        for (int64_t b = 1; b <= replicates; ++b) file.write(head + std::to_string(b) + "\n");
        file.commit();
        out << "zelk bootstrap: wrote " << jobs.string() << "\n  parallel < "
            << shellQuote(jobs.string()) << "\n  zelk bootstrap " << where << " --collect\n";
    }
}

}  // namespace zelk::bootstrap
