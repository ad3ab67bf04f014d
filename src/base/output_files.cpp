#include "base/output_files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <set>

#include "base/errors.hpp"
#include "base/staged_files.hpp"

namespace zelk {

namespace {

namespace fs = std::filesystem;

std::set<std::string> manifest(const fs::path& dir) {
    std::set<std::string> names;
    std::ifstream in(dir / manifestName, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) names.insert(line);
    return names;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ca.empty() && ca == cb;
}

const char* const reportFiles[] = {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"};

}  // namespace

void refuseOverwritingInputs(const std::vector<fs::path>& reads,
                             const std::vector<fs::path>& writes) {
    for (const fs::path& w : writes) {
        for (const fs::path& r : reads) {
            if (r.empty() || w.empty() || !sameFile(r, w)) continue;
            throw RunError(exitBadInput, "zelk: " + w.string() +
                                             " would be written over the input " + r.string() +
                                             ": write the results into another folder");
        }
    }
}

void refuseForeignFiles(const fs::path& dir, const std::vector<std::string>& names, bool force) {
    if (force) return;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    const std::set<std::string> own = manifest(dir);
    const bool runFolder = fs::exists(dir / "ZELKSTRT_2006.DAT", ec);
    for (const std::string& name : names) {
        const fs::path file = dir / name;
        if (!fs::exists(fs::symlink_status(file, ec))) continue;
        if (own.count(name)) continue;
        bool report = false;
        for (const char* r : reportFiles) report = report || name == r;
        if (report && runFolder) continue;
        throw RunError(exitBadInput, "zelk: " + file.string() +
                                         " is not a file zelk wrote; choose another folder, "
                                         "move the file, or give --force to replace it");
    }
}

void recordWritten(const fs::path& dir, const std::vector<std::string>& names) {
    std::set<std::string> own = manifest(dir);
    const size_t before = own.size();
    own.insert(names.begin(), names.end());
    if (own.size() == before && fs::exists(dir / manifestName)) return;
    std::string text;
    for (const std::string& n : own) text += n + "\n";
    writeFileStaged(dir / manifestName, text);
}

fs::path controlVoteFile(const fs::path& dir) {
    std::ifstream in(dir / "ZELKSTRT_2006.DAT", std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line.find('\0') != std::string::npos) return {};
    return dir / line;
}

std::vector<fs::path> runFilesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    const fs::path votes = controlVoteFile(dir);
    if (!votes.empty()) out.push_back(votes);
    for (const char* name :
         {"ZELKSTRT_2006.DAT", "ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT", "legislator_key.csv",
          "rollcall_key.csv", "legislators.csv", "rollcalls.csv", "fit.json", "bootstrap.csv",
          "bootstrap-legislators.csv", "bootstrap-rollcalls.csv", "bootstrap-replicates.csv",
          "bootstrap.sbatch", "bootstrap.jobs", manifestName}) {
        std::error_code ec;
        if (fs::exists(dir / name, ec)) out.push_back(dir / name);
    }
    return out;
}

}  // namespace zelk
