// The four places a run reports to, and the sinks that write formatted records to
// them. Every stage writes through these.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <ostream>
#include <string>

#include "base/record_format.hpp"

namespace zelk {

// The four places a run reports to.
enum class Sink {
    Console,  // standard output: progress and fit lines
    Summary,  // "ZELK21.DAT": control echo, seed, one line per pass, fit totals, times
    Log,      // "ZELK23.DAT": screening tables, diagnostics, per-iteration lines
    Results,  // "ZELK25.DAT": one record per legislator and per roll call
};

// The report files of a run and the console. Every line goes through a record
// format; the files are created (or replaced) once and kept open to the end.
class ReportSinks {
  public:
    explicit ReportSinks(std::ostream& console) : console_(&console) {}

    // Creates the three report files in `dir`, in the order ZELK21, ZELK23, ZELK25.
    // Throws RunError when one cannot be created.
    void open(const std::filesystem::path& dir);

    void write(Sink sink, const RecordFormat& format, std::initializer_list<Item> items);
    void write(Sink sink, const RecordFormat& format, std::span<const Item> items);
    // The same record to several sinks, in the order given.
    void write(std::initializer_list<Sink> sinks, const RecordFormat& format,
               std::initializer_list<Item> items);

    // Flushes every file; throws RunError when a write failed (a full disk, say).
    void flush();

  private:
    std::ostream& stream(Sink sink);

    std::ostream* console_;
    std::ofstream files_[3];
    std::filesystem::path paths_[3];
    std::string line_;
};

}  // namespace zelk
