#pragma once
// The progress line of a run on a terminal: the console lines pass through to
// standard output unchanged, and after each one a line on standard error says which
// stage the run is in and how far along it is. The progress line is cleared before
// every console line, so the two never mix on the screen.

#include <chrono>
#include <ostream>
#include <streambuf>
#include <string>

namespace zelk::cli {

class ProgressConsole : public std::streambuf {
  public:
    // With `enabled` false the lines pass through and nothing is drawn.
    ProgressConsole(std::ostream& out, std::ostream& err, bool enabled);
    // Clears the progress line.
    void finish();

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    void lineDone();
    void draw();
    void clear();

    std::ostream& out_;
    std::ostream& err_;
    bool enabled_;
    bool drawn_ = false;
    std::string line_;
    int lineNumber_ = 0;
    int iterations_ = 0, window_ = 5, dims_ = 0;
    std::string stage_ = "reading the control file";
    std::chrono::steady_clock::time_point start_;
};

}  // namespace zelk::cli
