#include <iostream>

#include "driver/run.hpp"

#ifdef ZELK_COMMAND_LINE
#include "cli/command_line.hpp"
#endif

// zelk with no arguments is the batch run: everything comes from the control file
// in the working directory, and no environment is read. With arguments it is the
// command line (run, import, export, fit), when the build has it.
int main(int argc, char** argv) {
    if (argc <= 1) return zelk::runZelk(zelk::RunOptions{});
#ifdef ZELK_COMMAND_LINE
    return zelk::cli::commandLine(argc, argv);
#else
    (void)argv;
    std::cerr << "zelk: this build has no command line (CLI11, nlohmann-json or libcsv was "
                 "missing when it was built); run zelk with no arguments in the directory of "
                 "the control file\n";
    return 1;
#endif
}
