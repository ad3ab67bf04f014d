#pragma once
// Which files a command may write: never one it reads, and never a file in the
// output folder that zelk did not write itself.
//
// Every folder zelk writes into keeps a list of the files it wrote there, the hidden
// file `.zelk-files` (one line a file: name, size and modification time). A file
// found under one of zelk's names is zelk's own when the list holds it as it is now
// (a file replaced or edited since is the user's); a run's three report files (ZELK21.DAT,
// ZELK23.DAT, ZELK25.DAT) are also the run's own in a folder that holds a control
// file, as the batch program has always replaced them. Any other file under one of
// those names is the user's: it is replaced only with --force. No file outside the
// names a command documents is ever written or removed.
//
// A refusal throws RunError(exitBadInput) with a one-line message. The bootstrap and
// the front ends share these rules, so they live below both.

#include <filesystem>
#include <string>
#include <vector>

namespace zelk {

inline constexpr const char* manifestName = ".zelk-files";

// Refuses (one line naming both files) when a file in `writes` is,
// by its path or by its device and inode, a file in `reads`. Files that do not
// exist yet are compared by their absolute paths.
void refuseOverwritingInputs(const std::vector<std::filesystem::path>& reads,
                             const std::vector<std::filesystem::path>& writes);

// Refuses when `dir` holds a file (or link) under one of `names` that zelk did not
// write, unless `force`.
void refuseForeignFiles(const std::filesystem::path& dir, const std::vector<std::string>& names,
                        bool force);

// Adds `names` to the list of the files zelk wrote in `dir`.
void recordWritten(const std::filesystem::path& dir, const std::vector<std::string>& names);

// The vote file that the control file in `dir` names on its first line, or an empty
// path when there is no control file or the line is blank.
std::filesystem::path controlVoteFile(const std::filesystem::path& dir);

// The files of a run that the commands read: the control file, its vote file, the
// report files, the key tables, the tidy tables, fit.json and the bootstrap's
// tables, those that exist.
std::vector<std::filesystem::path> runFilesIn(const std::filesystem::path& dir);

}  // namespace zelk
