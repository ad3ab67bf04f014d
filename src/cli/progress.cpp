/*
 * Splits the run's console output into lines, copies them to one stream and derives a stage text
 * for the other stream from their fixed columns. Characters arrive one at a time in overflow(),
 * since no put area is set, and a newline hands the gathered text to lineDone(). A ticker thread
 * redraws in between. lineDone(), draw() and clear() take no lock themselves, so their callers
 * must hold mutex_.
 */
#include "cli/progress.hpp"

#include <cstdlib>

namespace zelk::cli {

namespace {

// The size check keeps substr from throwing on a short line. A blank or non-numeric field reads as
// 0, as atoi does.
int field(const std::string& line, size_t first, size_t width) {
    if (line.size() < first) return 0;
    return std::atoi(line.substr(first, width).c_str());
}

bool starts(const std::string& line, const char* prefix) {
    return line.rfind(prefix, 0) == 0;
}

}  // namespace

ProgressConsole::ProgressConsole(std::ostream& out, std::ostream& err, bool enabled)
    : out_(out), err_(err), enabled_(enabled), start_(std::chrono::steady_clock::now()) {
    if (!enabled_) return;
    ticker_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            // The wait releases mutex_, so console lines pass while the ticker sleeps. A timeout
            // returns false and leads to a redraw, and a set stop_ ends the loop at once.
            if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) break;
            if (line_.empty()) draw();
        }
    });
}

ProgressConsole::~ProgressConsole() {
    finish();
}

ProgressConsole::int_type ProgressConsole::overflow(int_type c) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    line_ += traits_type::to_char_type(c);
    if (traits_type::to_char_type(c) == '\n') lineDone();
    return c;
}

int ProgressConsole::sync() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Passes on a part line such as a prompt. After std::endl there is nothing left here, because
    // the newline has already sent the line on.
    if (!line_.empty()) {
        clear();
        out_ << line_;
        line_.clear();
    }
    out_.flush();
    return 0;
}

void ProgressConsole::lineDone() {
    clear();
    out_ << line_;
    out_.flush();
    std::string line = line_;
    line.pop_back();
    line_.clear();
    ++lineNumber_;
    // Line 4 echoes control line 3: the dimensions, iterations and window.
    if (lineNumber_ == 4) {
        dims_ = field(line, 0, 5);
        iterations_ = field(line, 10, 5);
        window_ = field(line, 41, 5);
        stage_ = "reading the vote file";
    } else if (starts(line, " DATA     ")) {
        stage_ = "screening";
    } else if (starts(line, " CLEAN    ")) {
        stage_ = "starting configuration";
    } else if (starts(line, " EIGENV   ")) {
        stage_ = dims_ > 1 ? "one-dimensional pass (trelm), then iteration 1 of " +
                                 std::to_string(iterations_) + ": roll calls"
                           : "one-dimensional pass (trelm)";
    } else if (dims_ > 1 && line.size() > 15 && line.compare(3, 12, " ROLL CALLS ") == 0) {
        iteration_ = field(line, 0, 3);
        stage_ = "iteration " + std::to_string(iteration_) + " of " + std::to_string(iterations_) +
                 ": legislators";
    } else if (dims_ > 1 && line.size() > 15 && line.compare(3, 12, " LEGISLATORS") == 0) {
        // With 4 iterations, the legislators line of iteration 2 announces "iteration 3 of 4: roll
        // calls", and that of iteration 4 announces the region extent.
        stage_ = iteration_ < iterations_ ? "iteration " + std::to_string(iteration_ + 1) + " of " +
                                                std::to_string(iterations_) + ": roll calls"
                                          : "region extent";
    } else if (dims_ == 1 && line.size() > 15 && line.compare(3, 12, " LEGISLATORS") == 0) {
        stage_ = window_ >= 2 ? "one-dimensional pass (trelm), then sharpening: window 2 of " +
                                    std::to_string(window_)
                              : "one-dimensional pass (trelm), then the results";
    } else if (starts(line, " SHARPEN       ")) {
        // The prefix is 15 characters long, so the window number starts at column 15.
        const int p = field(line, 15, 3);
        stage_ = p < window_ ? "sharpening: window " + std::to_string(p + 1) + " of " +
                                   std::to_string(window_)
                             : "results";
    } else if (starts(line, " MEAN VOLUME LEG.") || starts(line, " L-PERMUTATIONS")) {
        stage_ = "results";
    }
    draw();
}

void ProgressConsole::draw() {
    if (!enabled_) return;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
            .count();
    err_ << "\r\033[Kzelk: " << stage_ << " (" << seconds << " s)";
    err_.flush();
    drawn_ = true;
}

void ProgressConsole::clear() {
    if (!enabled_ || !drawn_) return;
    err_ << "\r\033[K";
    err_.flush();
    drawn_ = false;
}

void ProgressConsole::finish() {
    sync();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stop_ is set under the mutex so that the ticker cannot miss it between testing it and
        // going to sleep. The join comes after the lock is released, since the ticker needs the
        // mutex to wake. A second call, as from the destructor, finds nothing to join.
        stop_ = true;
        clear();
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

}  // namespace zelk::cli
