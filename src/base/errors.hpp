// The exit statuses of a run and the two exceptions that end it: an input or limit
// error, and a stop at a consistency check.
#pragma once

#include <stdexcept>
#include <string>

namespace zelk {

// Exit statuses of a run.
enum ExitStatus : int {
    exitNormal = 0,
    exitBadInput = 1,     // control file or vote file missing or unreadable
    exitLimit = 2,        // the data exceed a table limit
    exitConsistency = 3,  // one of the four consistency checks stopped the run
    exitOutput = 4,       // a report file could not be created or written
    exitMemory = 5,       // the run ran out of memory
    exitInternal = 6,     // a fault of the program itself: the message asks for a report
    exitInterrupted = 7,  // the caller that embeds the run asked it to stop (RunOptions::cancel)
};

// A run that cannot go on. The message is one line that names the file, and the
// line and field where they apply.
class RunError : public std::runtime_error {
  public:
    RunError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// A consistency check fired: its console line has been written, the run stops
// without the closing lines.
class ConsistencyStop : public RunError {
  public:
    explicit ConsistencyStop(const std::string& what) : RunError(exitConsistency, what) {}
};

// The run was stopped on its caller's request (RunOptions::cancel) before it ended.
class RunInterrupted : public RunError {
  public:
    RunInterrupted() : RunError(exitInterrupted, "zelk: the run was interrupted") {}
};

}  // namespace zelk
