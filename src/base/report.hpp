// The four places a run reports to, and the sinks that write formatted records to
// them. Every stage writes through these.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "base/record_format.hpp"

namespace zelk {

// The four places a run reports to.
enum class Sink {
    Console,  // standard output: progress and fit lines
    Summary,  // "ZELK21.DAT": control echo, seed, one line per pass, fit totals, times
    Log,      // "ZELK23.DAT": screening tables, diagnostics, per-iteration lines
    Results,  // "ZELK25.DAT": one record per legislator and per roll call
};

// The report files, in the order they are opened.
inline constexpr const char* reportFileNames[3] = {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"};

// The report files of a run and the console. Every line goes through a record
// format; the files are created (or replaced) once and kept open to the end.
// Every record is written through to its file and the console is flushed after
// every line, so that a run that is stopped or killed leaves everything it has
// reported so far, in files and on the console alike.
class ReportSinks {
  public:
    explicit ReportSinks(std::ostream& console) : console_(&console) {}
    ~ReportSinks();
    ReportSinks(ReportSinks&& other) noexcept;
    ReportSinks(const ReportSinks&) = delete;
    ReportSinks& operator=(const ReportSinks&) = delete;

    // A sink set that keeps its lines in memory, in the order written, for an item of
    // a parallel pass; replayInto writes them to the run's sinks in that order.
    static ReportSinks buffer() { return ReportSinks(); }
    void replayInto(ReportSinks& target);
    bool buffering() const { return console_ == nullptr; }

    // Creates the three report files in `dir`. All three are opened (created when
    // missing) before any is emptied, so a file that cannot be created leaves an
    // earlier run's files as they were; files this call created are removed again.
    // Throws RunError when one cannot be created.
    void open(const std::filesystem::path& dir);
    // Sends the three reports to the streams given (ZELK21, ZELK23, ZELK25 in that
    // order) instead of files: a run held in memory keeps its reports as text.
    void attach(std::ostream& summary, std::ostream& log, std::ostream& results);

    void write(Sink sink, const RecordFormat& format, std::initializer_list<Item> items);
    void write(Sink sink, const RecordFormat& format, std::span<const Item> items);
    // The same record to several sinks: the files in the order given, then the
    // console, so that a line seen on the console is already in the files.
    void write(std::initializer_list<Sink> sinks, const RecordFormat& format,
               std::initializer_list<Item> items);

    // Flushes the console (the files hold every record already).
    void flush();

  private:
    ReportSinks() : console_(nullptr) {}
    void put(Sink sink);

    std::ostream* console_;
    int files_[3] = {-1, -1, -1};
    std::ostream* streams_[3] = {nullptr, nullptr, nullptr};  // in place of the files
    std::filesystem::path paths_[3];
    std::string line_;
    // Kept lines of a buffer: their sinks, and where each ends in keptText_.
    std::vector<Sink> keptSinks_;
    std::vector<size_t> keptEnds_;
    std::string keptText_;
};

}  // namespace zelk
