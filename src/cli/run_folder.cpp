/*
 * Guards a run folder with a file lock and moves derived files out of the way around a run.
 * setAsideEarlierResults() comes before the run, and the names it returns go to settleStale()
 * afterwards, which drops replaced copies and reports the rest. Both work from the one list of
 * derived names, so a new derived file must be added there.
 */
#include "cli/run_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.hpp"

namespace zelk::cli {

namespace fs = std::filesystem;

namespace {

// What commands make from a run: the tidy tables, the page, the bootstrap tables.
const std::vector<std::string> derivedFiles = {"legislators.csv",
                                               "rollcalls.csv",
                                               "fit.json",
                                               "report.html",
                                               "bootstrap.csv",
                                               "bootstrap-legislators.csv",
                                               "bootstrap-rollcalls.csv",
                                               "bootstrap-replicates.csv"};

}  // namespace

RunFolderLock::RunFolderLock(const fs::path& dir) {
    const fs::path file = dir / runLockName;
    // O_CLOEXEC keeps the descriptor out of programs started later, where an inherited copy would
    // prolong the lock. O_NOFOLLOW makes the open fail if the name is a symbolic link.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        // A folder that cannot take the lock file (read-only, missing) is left to the
        // command's own checks, which name what is wrong with it.
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved because close() may change it. The descriptor is closed here since the
        // destructor does not run when a constructor throws.
        const int why = errno;
        ::close(fd_);
        fd_ = -1;
        fs::path shown = fs::absolute(dir).lexically_normal();
        // "." becomes "/data/run/" after normalising, with an empty last part; the parent path
        // gives "/data/run" for the message.
        if (shown.filename().empty() && shown.has_parent_path()) shown = shown.parent_path();
        if (why == EWOULDBLOCK)
            throw RunError(exitBadInput, "zelk: another zelk command is running in " +
                                             shown.string() + " (it holds " + runLockName +
                                             " there): wait for it to end");
    }
}

RunFolderLock::~RunFolderLock() {
    // Closing the descriptor releases the lock. The lock file itself stays in the folder.
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> setAsideEarlierResults(const fs::path& dir) {
    std::vector<std::string> moved;
    for (const std::string& name : derivedFiles) {
        std::error_code ec;
        if (!fs::is_regular_file(dir / name, ec)) continue;
        // A rename replaces an older .stale copy of the same name. One that fails is left out of
        // the returned names.
        fs::rename(dir / name, dir / (name + ".stale"), ec);
        if (!ec) moved.push_back(name);
    }
    return moved;
}

void settleStale(const fs::path& dir, const std::vector<std::string>& setAside, bool finished,
                 std::ostream& note) {
    // A table written anew replaces its stale copy, this run's or an earlier one's.
    if (finished) {
        for (const std::string& name : derivedFiles) {
            std::error_code ec;
            if (fs::exists(dir / name, ec)) fs::remove(dir / (name + ".stale"), ec);
        }
    }
    std::string kept;
    for (const std::string& name : setAside) {
        std::error_code ec;
        // After a finished run only names without a new file are reported; after an unfinished
        // one, all that were set aside are.
        if (finished && fs::exists(dir / name, ec)) continue;
        kept += (kept.empty() ? "" : ", ") + name;
    }
    if (kept.empty()) return;
    note << "zelk: " << (finished ? "" : "the run did not finish; ") << "the earlier run's " << kept
         << " kept as *.stale in " << dir.string() << "\n";
}

}  // namespace zelk::cli
