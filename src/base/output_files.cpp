/*
 * Guards a command's output folder before and after it writes. One check compares the paths to be
 * written with those read; another compares each existing output name with its line in the
 * folder's list, and both throw on the first conflict. The list is plain text keyed by file name,
 * and a line counts only while it equals a stamp taken afresh from the file. Recording therefore
 * has to follow the writing, since it stamps what is on disk at that moment.
 */
#include "base/output_files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <map>

#include "base/errors.hpp"
#include "base/staged_files.hpp"

namespace zelk {

namespace {

namespace fs = std::filesystem;

// A file as the list records it: its name, size and modification time, so that a
// file the user put or edited under the name since is not taken for zelk's.
std::string stamp(const fs::path& dir, const std::string& name) {
    struct stat st {};
    // lstat does not follow links, so a link, like a missing file or a folder, gives an empty
    // stamp. List lines are never empty, so such an entry can't match one.
    if (::lstat((dir / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // A fit.json of 120 bytes modified at 5 s and 7 ns gives "fit.json", "120" and "5.7",
    // separated by tabs.
    return name + "\t" + std::to_string(st.st_size) + "\t" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

// The list's lines by name.
std::map<std::string, std::string> manifest(const fs::path& dir) {
    std::map<std::string, std::string> lines;
    std::ifstream in(dir / manifestName, std::ios::binary);
    std::string line;
    // Without a list the loop reads nothing and the map stays empty, so no file counts as listed.
    // If a name occurs twice, the later line wins.
    while (std::getline(in, line))
        if (!line.empty()) lines[line.substr(0, line.find('\t'))] = line;
    return lines;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    // stat follows links, so a link or a hard link to an input is recognised as that input.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    // A failed resolution leaves an empty path; two failures must not pass for the same file.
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
    const std::map<std::string, std::string> own = manifest(dir);
    const bool runFolder = fs::exists(dir / "ZELKSTRT_2006.DAT", ec);
    for (const std::string& name : names) {
        const fs::path file = dir / name;
        // symlink_status looks at the link itself, so a dangling link also counts as an occupied
        // name.
        if (!fs::exists(fs::symlink_status(file, ec))) continue;
        const auto listed = own.find(name);
        if (listed != own.end() && listed->second == stamp(dir, name)) continue;
        bool report = false;
        for (const char* r : reportFiles) report = report || name == r;
        if (report && runFolder) continue;
        throw RunError(exitBadInput, "zelk: " + file.string() +
                                         " is not a file zelk wrote; choose another folder, "
                                         "move the file, or give --force to replace it");
    }
}

void recordWritten(const fs::path& dir, const std::vector<std::string>& names) {
    std::map<std::string, std::string> own = manifest(dir);
    for (const std::string& name : names) {
        const std::string line = stamp(dir, name);
        // A name with no regular file behind it adds nothing and keeps any earlier line.
        if (!line.empty()) own[name] = line;
    }
    std::string text;
    for (const auto& [name, line] : own) text += line + "\n";
    writeFileStaged(dir / manifestName, text);
}

fs::path controlVoteFile(const fs::path& dir) {
    std::ifstream in(dir / "ZELKSTRT_2006.DAT", std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line.find('\0') != std::string::npos) return {};
    // If the line holds an absolute path, the join drops dir and yields that path alone.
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
