// The LAPACK the program runs with is found through the loader and named where a
// user can see it: `zelk --version`.
#include "numeric/lapack_library.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.hpp"

namespace zelk {
namespace {

TEST(LapackLibrary, NamesTheLoadedFilesAndTheVersion) {
    const LapackLibrary& lib = lapackLibrary();
    EXPECT_TRUE(std::filesystem::is_regular_file(lib.lapackPath)) << lib.lapackPath;
    EXPECT_TRUE(std::filesystem::is_regular_file(lib.blasPath)) << lib.blasPath;
    EXPECT_EQ(lib.major, 3);
    const std::string line = lib.describe();
    EXPECT_NE(line.find(lib.lapackPath), std::string::npos) << line;
    EXPECT_NE(line.find(std::to_string(lib.major) + "." + std::to_string(lib.minor) + "." +
                        std::to_string(lib.patch)),
              std::string::npos)
        << line;
    EXPECT_EQ(&lapackLibrary(), &lib);  // looked up once
}

TEST(LapackLibrary, VersionFlagPrintsItAndNothingElse) {
    zelk::testing::TempDir dir;
    const std::string cmd = "cd '" + dir.path().string() + "' && '" + std::string(ZELK_BINARY) +
                            "' --version > stdout.txt 2> stderr.txt < /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string out = zelk::testing::readFile(dir.path() / "stdout.txt");
    // The program's name (and version, when the build has the command line), then
    // the library.
    EXPECT_EQ(out.rfind("zelk", 0), 0u) << out;
    const std::string lapackLine = "\nLAPACK: " + lapackLibrary().describe() + "\n";
    ASSERT_GE(out.size(), lapackLine.size());
    EXPECT_EQ(out.substr(out.size() - lapackLine.size()), lapackLine) << out;
    EXPECT_EQ(zelk::testing::readFile(dir.path() / "stderr.txt"), "");
    // No run: no report file.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ZELK21.DAT"));
}

}  // namespace
}  // namespace zelk
