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
    if (buffering()) {
        keptText_ += line_;
        keptSinks_.push_back(sink);
        keptEnds_.push_back(keptText_.size());
        return;
    }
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

void ReportSinks::replayInto(ReportSinks& target) {
    size_t begin = 0;
    for (size_t k = 0; k < keptSinks_.size(); ++k) {
        const size_t end = keptEnds_[k];
        if (target.buffering()) {
            target.keptText_.append(keptText_, begin, end - begin);
            target.keptSinks_.push_back(keptSinks_[k]);
            target.keptEnds_.push_back(target.keptText_.size());
        } else {
            std::ostream& out = target.stream(keptSinks_[k]);
            out.write(keptText_.data() + begin, static_cast<std::streamsize>(end - begin));
            if (!out && keptSinks_[k] != Sink::Console) {
                const int f = keptSinks_[k] == Sink::Summary ? 0
                              : keptSinks_[k] == Sink::Log   ? 1
                                                             : 2;
                throw RunError(exitOutput,
                               "zelk: cannot write report file " + target.paths_[f].string());
            }
        }
        begin = end;
    }
    keptSinks_.clear();
    keptEnds_.clear();
    keptText_.clear();
}

void ReportSinks::flush() {
    if (buffering()) return;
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
