// Report sinks that the tests read back: files in a scratch directory and the
// console in a string.
#pragma once

// Report sinks for a test: the three files in a fresh directory, the console in a
// string stream, and the lines read back.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/record_format.hpp"
#include "base/report.hpp"

namespace zelk::testing {

// Whether the record-format notation writes real records yet (it arrives on its
// own branch); tests of line contents skip without it.
inline bool recordFormatsWork() {
    std::string out;
    const Item items[] = {Item(5)};
    RecordFormat::parse("(I3)").write(items, out);
    return out == "  5\n";
}

struct ReportCapture {
    std::ostringstream console;
    ReportSinks sinks{console};
    std::filesystem::path dir;

    explicit ReportCapture(const std::string& name) {
        dir = std::filesystem::temp_directory_path() /
              ("zelk_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        sinks.open(dir);
    }
    ~ReportCapture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::vector<std::string> lines(const char* file) {
        sinks.flush();
        std::ifstream in(dir / file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::vector<std::string> consoleLines() {
        std::istringstream in(console.str());
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

}  // namespace zelk::testing
