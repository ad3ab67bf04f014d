// A headless Chromium for the tests that open zelk's pages as a reader does:
// Debian's chromium (scripts/install-deps.sh installs it), found on PATH or named by
// $ZELK_CHROMIUM, run with a fresh profile and nothing fetched or updated in the
// background. A test that needs it fails, saying why, where there is none: a page
// that was never rendered is not a page that passed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/job_scripts.hpp"
#include "test_support.hpp"

namespace zelk::testing {

// The chromium to run, or empty when there is none.
inline std::string chromium() {
    if (const char* given = std::getenv("ZELK_CHROMIUM"); given && *given) return given;
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path dir = dirs.substr(start, end - start);
        for (const char* name : {"chromium", "chromium-browser"}) {
            std::error_code ec;
            if (!dir.empty() && std::filesystem::is_regular_file(dir / name, ec) &&
                access((dir / name).c_str(), X_OK) == 0)
                return (dir / name).string();
        }
        start = end + 1;
    }
    return {};
}

// Ends the test as failed when there is no chromium to render the page with.
#define REQUIRE_CHROMIUM()                                                              \
    if (::zelk::testing::chromium().empty())                                            \
    GTEST_FAIL() << "chromium not found on PATH (nor $ZELK_CHROMIUM): the page is not " \
                    "rendered; scripts/install-deps.sh installs Debian's chromium"

// One browser profile in `scratch`; its log is scratch/chromium.log. The sandbox is
// left out only when running as root, where it cannot start.
class Browser {
  public:
    explicit Browser(const std::filesystem::path& scratch)
        : profile_(scratch / "chromium-profile") {}

    std::string command(const std::string& action, const std::string& url) const {
        std::string c = "timeout 180 " + shellQuote(chromium()) +
                        " --headless --disable-gpu --disable-quic --no-first-run"
                        " --disable-background-networking --disable-component-update"
                        " --disable-sync --hide-scrollbars --force-device-scale-factor=1"
                        " --virtual-time-budget=10000 --user-data-dir=" +
                        shellQuote(profile_.string());
        if (geteuid() == 0) c += " --no-sandbox";
        return c + " " + action + " " + shellQuote(url) + " 2>" + shellQuote(log().string());
    }

    // The page's DOM after its scripts ran.
    std::string dom(const std::filesystem::path& page, const std::string& query = "") const {
        std::string out;
        const int status = runShell(command("--dump-dom", "file://" + page.string() + query), &out);
        EXPECT_EQ(status, 0) << "chromium --dump-dom failed:\n" << readFile(log());
        return out;
    }

    // A picture of the page at the given window size, in `png`.
    void screenshot(const std::filesystem::path& page, const std::string& query,
                    const std::filesystem::path& png, int width, int height) const {
        std::filesystem::create_directories(png.parent_path());
        const std::string action = "--window-size=" + std::to_string(width) + "," +
                                   std::to_string(height) +
                                   " --screenshot=" + shellQuote(png.string());
        ASSERT_EQ(runShell(command(action, "file://" + page.string() + query)), 0)
            << readFile(log());
        ASSERT_TRUE(std::filesystem::exists(png)) << png;
        EXPECT_GT(std::filesystem::file_size(png), 10000u) << png << " looks empty";
    }

  private:
    std::filesystem::path log() const { return profile_.parent_path() / "chromium.log"; }
    std::filesystem::path profile_;
};

}  // namespace zelk::testing
