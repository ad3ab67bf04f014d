#pragma once

namespace zelk::cli {

// The command line with arguments: run, import, export, fit, --help, --version.
// Returns the exit status: 0 on success, 1 for a usage error or bad input (one line
// on standard error), and the run's own status for a run that fails.
int commandLine(int argc, char** argv);

}  // namespace zelk::cli
