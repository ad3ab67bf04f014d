/*
 * Carries out one bootstrap request along one of three paths: collect existing results, run the
 * replicates here and collect them, or write a job script for another scheduler. The options are
 * checked before prepare is called, and prepare comes before either running or planning, because
 * both work from the folder it sets up. The two path helpers supply absolute names, so that a
 * script does not depend on the directory it is started from.
 */
#include "bootstrap/plans.hpp"

#include "base/job_scripts.hpp"
#include "bootstrap/collection.hpp"
#include "bootstrap/replicate_files.hpp"
#include "bootstrap/replicates.hpp"

namespace zelk::bootstrap {

namespace fs = std::filesystem;

fs::path directoryPath(const std::string& arg) {
    fs::path p = fs::absolute(arg).lexically_normal();
    // After normalising, "/a/b/" still ends in a separator and has an empty file name; its parent
    // path is "/a/b". The root is its own parent and stays as it is.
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
        // A count of -1 means that the option was not given, so any value from 0 up is refused
        // here. The seed needs its own flag, since 0 is a valid seed.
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
        const PlanKind kind = q.plan == "slurm" ? PlanKind::Slurm : PlanKind::Parallel;
        // Both paths are checked before prepare, so a path that cannot go into a script stops the
        // request early.
        for (const std::string& path : {dir.string(), program}) {
            const std::string why = unscriptablePath(path, kind);
            if (!why.empty())
                throw BootstrapError("zelk bootstrap: --plan " + q.plan +
                                     " cannot write the path " + shownPath(path) +
                                     " into a job script: " + why +
                                     "; move the run to a folder whose name has none");
        }
    }
    const int64_t replicates = q.replicates;
    // A null pointer tells prepare that no seed was given, which a plain 0 could not.
    prepare(dir, replicates, q.haveSeed ? &q.seed : nullptr, out);
    if (q.plan.empty()) {
        // The collection needs a result file for each planned replicate, so it can only follow the
        // runs.
        runReplicates(dir, q.threads, out);
        collect(dir, out, q.alignment);
        return;
    }
    const std::string where = shellQuote(dir.string());
    ArrayJob job;
    job.title = "zelk bootstrap";
    job.jobName = "zelk-bootstrap";
    job.taskIs = "replicate";
    // The command ends at the run folder; each task still needs its replicate number after it.
    job.command = shellQuote(program) + " replicate " + where;
    job.tasks = replicates;
    job.collect = "zelk bootstrap " + where + " --collect";
    job.logs = replicatesDir(dir) / "logs";
    const fs::path file = dir / (q.plan == "slurm" ? "bootstrap.sbatch" : "bootstrap.jobs");
    if (q.plan == "slurm")
        writeSlurmScript(file, job);
    else
        writeTaskList(file, job);
    out << "zelk bootstrap: wrote " << file.string() << "\n  "
        << (q.plan == "slurm" ? "sbatch " : "parallel < ") << shellQuote(file.string()) << "\n  "
        << job.collect << "\n";
}

}  // namespace zelk::bootstrap
