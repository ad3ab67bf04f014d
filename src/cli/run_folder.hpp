#pragma once
// A run folder while a command runs in it: held by one command at a time, and the
// tables of an earlier run set aside before a new run replaces its report files.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace zelk::cli {

// The lock file of a run folder.
inline constexpr const char* runLockName = ".zelk.lock";

// An exclusive lock (flock) on DIR/.zelk.lock for as long as the object lives. A
// second command that would run in the same folder meanwhile is refused: RunError
// (exitBadInput) naming the folder.
class RunFolderLock {
  public:
    explicit RunFolderLock(const std::filesystem::path& dir);
    ~RunFolderLock();
    RunFolderLock(const RunFolderLock&) = delete;
    RunFolderLock& operator=(const RunFolderLock&) = delete;

  private:
    int fd_ = -1;
};

// Before a run replaces the report files in `dir`: the tables, page and bootstrap
// tables made from the earlier run are renamed NAME.stale, so that a run that does
// not finish leaves nothing that looks current. Returns the names set aside.
std::vector<std::string> setAsideEarlierResults(const std::filesystem::path& dir);

// After the run: the stale copies of the tables it has written anew are removed (when
// it finished), and what stays stale of what was set aside is said once on `note`.
void settleStale(const std::filesystem::path& dir, const std::vector<std::string>& setAside,
                 bool finished, std::ostream& note);

}  // namespace zelk::cli
