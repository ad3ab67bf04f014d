#pragma once
// Files written beside their final names and put in place only when all of them are
// whole, so that a failed or interrupted write leaves the earlier files as they were.
//
// Each file is first written to a temporary name in the folder of its final name
// (".NAME.tmp", or ".NAME.tmp.K" when that name is taken), created with
// O_CREAT | O_EXCL | O_NOFOLLOW: a file or link planted at the temporary name is
// never opened, followed or replaced. commit() renames every temporary onto its final
// name; temporaries left uncommitted are removed when the object goes. A file that
// cannot be created or written throws RunError(exitOutput) naming the file and the
// system's reason ("No space left on device").

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zelk {

class StagedFiles {
  public:
    StagedFiles();
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Starts the file that will be `final` (ending the one before); the stream stays
    // valid until close().
    std::ostream& open(const std::filesystem::path& final);
    // Ends the file opened last, checking that every byte reached the disk.
    void close();
    // Puts every closed file in place, in the order they were opened.
    void commit();

  private:
    struct File;
    std::vector<std::unique_ptr<File>> files_;
};

// One whole file by way of a temporary, as above.
void writeFileStaged(const std::filesystem::path& file, const std::string& text);

}  // namespace zelk
