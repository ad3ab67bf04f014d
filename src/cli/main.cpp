// The zelk program: the batch run, or the command line when it has arguments.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/version.hpp"
#include "driver/run.hpp"
#include "numeric/lapack_library.hpp"

#ifdef ZELK_COMMAND_LINE
#include "cli/command_line.hpp"
#endif

// zelk with no arguments is the batch run: everything comes from the control file
// in the working directory, and no environment is read. With arguments it is the
// command line (run, import, export, fit, bootstrap, replicate, ...), when the build
// has it. --version names the program
// and the LAPACK it runs with (the figures are reproducible with the same library),
// in every build.
int main(int argc, char** argv) {
    if (argc <= 1) return zelk::runZelk(zelk::RunOptions{});
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "zelk " << zelk::zelkVersion
                  << "\nLAPACK: " << zelk::lapackLibrary().describe() << '\n';
        return 0;
    }
#ifdef ZELK_COMMAND_LINE
    return zelk::cli::commandLine(argc, argv);
#else
    std::cerr << "zelk: this build has no command line (CLI11, nlohmann-json or libcsv was "
                 "missing when it was built); run zelk with no arguments in the directory of "
                 "the control file\n";
    return 1;
#endif
}
