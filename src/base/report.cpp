// The report sinks: the console and the three report files, opened at set-up and
// written by every stage.
#include "base/report.hpp"

#include "base/errors.hpp"

namespace zelk {

namespace {
constexpr const char* fileNames[3] = {"ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"};
}

void ReportSinks::open(const std::filesystem::path& dir) {
    for (int f = 0; f < 3; ++f) {
        paths_[f] = dir / fileNames[f];
        files_[f].open(paths_[f], std::ios::out | std::ios::trunc | std::ios::binary);
        if (!files_[f]) {
            std::error_code ec;
            std::string where = std::filesystem::absolute(dir, ec).lexically_normal().string();
            if (ec) where = dir.string();
            if (where.size() > 1 && where.back() == '/') where.pop_back();
            throw RunError(exitOutput, std::string("zelk: cannot create report file ") +
                                           fileNames[f] + " in " + where);
        }
    }
}

std::ostream& ReportSinks::stream(Sink sink) {
    switch (sink) {
        case Sink::Console:
            return *console_;
        case Sink::Summary:
            return files_[0];
        case Sink::Log:
            return files_[1];
        case Sink::Results:
            return files_[2];
    }
    return *console_;
}

void ReportSinks::write(Sink sink, const RecordFormat& format, std::span<const Item> items) {
    line_.clear();
    format.write(items, line_);
    std::ostream& out = stream(sink);
    out.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    if (!out && sink != Sink::Console) {
        const int f = sink == Sink::Summary ? 0 : sink == Sink::Log ? 1 : 2;
        throw RunError(exitOutput, "zelk: cannot write report file " + paths_[f].string());
    }
}

void ReportSinks::write(Sink sink, const RecordFormat& format, std::initializer_list<Item> items) {
    write(sink, format, std::span<const Item>(items.begin(), items.size()));
}

void ReportSinks::write(std::initializer_list<Sink> sinks, const RecordFormat& format,
                        std::initializer_list<Item> items) {
    for (Sink s : sinks) write(s, format, std::span<const Item>(items.begin(), items.size()));
}

void ReportSinks::flush() {
    console_->flush();
    for (int f = 0; f < 3; ++f) {
        if (!files_[f].is_open()) continue;
        files_[f].flush();
        if (!files_[f]) {
            throw RunError(exitOutput, "zelk: cannot write report file " + paths_[f].string());
        }
    }
}

}  // namespace zelk
