#include "bootstrap/plans.hpp"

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
        collect(dir, out);
        return;
    }
    if (q.replicates < 0) throw BootstrapError("zelk bootstrap: --replicates B is missing");
    const int64_t replicates = q.replicates;
    prepare(dir, replicates, q.haveSeed ? &q.seed : nullptr, out);
    if (q.plan.empty()) {
        runReplicates(dir, q.threads, out);
        collect(dir, out);
        return;
    }
    const std::string self = shellQuote(program), where = shellQuote(dir.string());
    if (q.plan == "slurm") {
        const fs::path script = dir / "bootstrap.sbatch";
        writeWhole(script,
                   "#!/bin/bash\n"
                   "# zelk bootstrap: one array task per replicate. Submit with\n"
                   "#   sbatch " +
                       script.string() +
                       "\n"
                       "# and, once every task has ended,\n"
                       "#   zelk bootstrap " +
                       dir.string() +
                       " --collect\n"
                       "#SBATCH --job-name=zelk-bootstrap\n"
                       "#SBATCH --array=1-" +
                       std::to_string(replicates) +
                       "\n"
                       "#SBATCH --ntasks=1\n"
                       "#SBATCH --cpus-per-task=1\n"
                       "#SBATCH --output=" +
                       (replicatesDir(dir) / "logs").string() +
                       "/slurm-%A_%a.out\n"
                       "exec " +
                       self + " replicate " + where + " \"$SLURM_ARRAY_TASK_ID\"\n");
        fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec,
                        fs::perm_options::add);
        out << "zelk bootstrap: wrote " << script.string() << "\n  sbatch " << script.string()
            << "\n  zelk bootstrap " << dir.string() << " --collect\n";
    } else {
        const fs::path jobs = dir / "bootstrap.jobs";
        std::string text;
        for (int64_t b = 1; b <= replicates; ++b)
            text += self + " replicate " + where + " " + std::to_string(b) + "\n";
        writeWhole(jobs, text);
        out << "zelk bootstrap: wrote " << jobs.string() << "\n  parallel < " << jobs.string()
            << "\n  zelk bootstrap " << dir.string() << " --collect\n";
    }
}

}  // namespace zelk::bootstrap
