#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "bootstrap/bootstrap.hpp"
#include "driver/run.hpp"

namespace {

// The program's own path, for the job scripts of a bootstrap plan.
std::string selfPath(const char* argv0) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.string();
    return std::filesystem::absolute(argv0).string();
}

}  // namespace

// With no arguments zelk is the batch program: everything comes from the control
// file in the working directory. `zelk bootstrap ...` and `zelk replicate ...` run
// the roll-call bootstrap on a finished run.
int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string command = argv[1];
        const std::vector<std::string> rest(argv + 2, argv + argc);
        if (command == "bootstrap")
            return zelk::bootstrap::bootstrapCommand(rest, selfPath(argv[0]), std::cout, std::cerr);
        if (command == "replicate")
            return zelk::bootstrap::replicateCommand(rest, std::cout, std::cerr);
    }
    return zelk::runZelk(zelk::RunOptions{});
}
