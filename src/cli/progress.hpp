#pragma once
// The progress line of a run on a terminal: the console lines pass through to
// standard output unchanged, and after each one a line on standard error says which
// stage the run is in and how far along it is. The progress line is cleared before
// every console line, so the two never mix on the screen.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

namespace zelk::cli {

class ProgressConsole : public std::streambuf {
  public:
    // With `enabled` false the lines pass through and nothing is drawn.
    // A long stage keeps its line up to date: the seconds are redrawn every second.
    ProgressConsole(std::ostream& out, std::ostream& err, bool enabled);
    ~ProgressConsole() override;
    // Clears the progress line and stops the redrawing.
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
    int iterations_ = 0, window_ = 5, dims_ = 0, iteration_ = 0;
    std::string stage_ = "reading the control file";
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;  // the console lines and the redrawing take turns
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread ticker_;
};

}  // namespace zelk::cli
