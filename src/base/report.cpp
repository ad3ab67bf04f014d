// The report sinks: the console and the three report files, opened at set-up and
// written by every stage.
#include "base/report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/errors.hpp"

namespace zelk {

namespace {

// The directory as error messages show it: absolute and without "." or ".." steps. "." in
// /data/run normalises to "/data/run/", and the last slash is cut, except when the path is "/"
// alone. If no absolute path can be formed, the path is shown as given.
std::string shownDir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::string where = std::filesystem::absolute(dir, ec).lexically_normal().string();
    if (ec) where = dir.string();
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    return where;
}

}  // namespace

// Closes the descriptors this object opened; attached streams and the console belong to the
// caller.
ReportSinks::~ReportSinks() {
    for (int& fd : files_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

ReportSinks::ReportSinks(ReportSinks&& other) noexcept
    : console_(other.console_),
      line_(std::move(other.line_)),
      keptSinks_(std::move(other.keptSinks_)),
      keptEnds_(std::move(other.keptEnds_)),
      keptText_(std::move(other.keptText_)) {
    for (int f = 0; f < 3; ++f) {
        // The source gives up its descriptors, or its destructor would close files now in use
        // here. The stream pointers own nothing and are simply copied.
        files_[f] = other.files_[f];
        other.files_[f] = -1;
        streams_[f] = other.streams_[f];
        paths_[f] = std::move(other.paths_[f]);
    }
}

// Works in three steps: open all three files, empty the ones that already existed, then take them
// over. A failure in the first two steps throws while the files opened by an earlier call are
// still in place.
void ReportSinks::open(const std::filesystem::path& dir) {
    int fds[3] = {-1, -1, -1};
    bool created[3] = {false, false, false};
    std::filesystem::path paths[3];
    for (int f = 0; f < 3; ++f) {
        paths[f] = dir / reportFileNames[f];
        const char* p = paths[f].c_str();
        // O_EXCL makes this succeed only for a new file, which is how `created` is known. An
        // existing file is opened by the second call, without being emptied yet.
        fds[f] = ::open(p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created[f] = fds[f] >= 0;
        if (fds[f] < 0 && errno == EEXIST) fds[f] = ::open(p, O_WRONLY | O_CLOEXEC);
        if (fds[f] < 0) {
            // Saved at once, because the close and unlink calls below may change errno.
            const int cause = errno;
            for (int g = 0; g < f; ++g) {
                ::close(fds[g]);
                // Removes only what this call created; files that were there before are kept.
                if (created[g]) ::unlink(paths[g].c_str());
            }
            throw RunError(exitOutput, std::string("zelk: cannot create report file ") +
                                           reportFileNames[f] + " in " + shownDir(dir) + " (" +
                                           std::strerror(cause) + ")");
        }
    }
    // Only regular files are emptied: a report file may be a device such as /dev/null.
    for (int f = 0; f < 3; ++f) {
        struct stat st {};
        const bool regular = ::fstat(fds[f], &st) == 0 && S_ISREG(st.st_mode);
        if (!created[f] && regular && ::ftruncate(fds[f], 0) != 0) {
            const int cause = errno;
            for (int g = 0; g < 3; ++g) ::close(fds[g]);
            throw RunError(exitOutput, std::string("zelk: cannot create report file ") +
                                           reportFileNames[f] + " in " + shownDir(dir) + " (" +
                                           std::strerror(cause) + ")");
        }
    }
    // Reached only when all three files are ready; the descriptors of an earlier open are closed
    // here.
    for (int f = 0; f < 3; ++f) {
        if (files_[f] >= 0) ::close(files_[f]);
        files_[f] = fds[f];
        paths_[f] = paths[f];
    }
}

// Only the addresses are kept, so the streams must outlive their use here. From now on put()
// prefers them to the files, even when files are open.
void ReportSinks::attach(std::ostream& summary, std::ostream& log, std::ostream& results) {
    streams_[0] = &summary;
    streams_[1] = &log;
    streams_[2] = &results;
}

// The line in line_ to its sink, at once (or kept, in a buffer).
void ReportSinks::put(Sink sink) {
    if (buffering()) {
        // Kept lines share one string, and keptEnds_ holds where each one ends: lines of 5 and 7
        // characters give the ends 5 and 12.
        keptText_ += line_;
        keptSinks_.push_back(sink);
        keptEnds_.push_back(keptText_.size());
        return;
    }
    if (sink == Sink::Console) {
        console_->write(line_.data(), static_cast<std::streamsize>(line_.size()));
        console_->flush();
        return;
    }
    const int f = sink == Sink::Summary ? 0 : sink == Sink::Log ? 1 : 2;
    if (streams_[f] != nullptr) {
        streams_[f]->write(line_.data(), static_cast<std::streamsize>(line_.size()));
        if (!*streams_[f])
            throw RunError(exitOutput,
                           std::string("zelk: cannot write report ") + reportFileNames[f]);
        return;
    }
    const char* p = line_.data();
    std::size_t left = line_.size();
    // One call may take only part of the line: if 50 of 80 bytes are written, the loop goes on
    // with the other 30.
    while (left > 0) {
        const ssize_t n = files_[f] < 0 ? -1 : ::write(files_[f], p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string cause = files_[f] < 0 ? "not open" : std::strerror(errno);
            throw RunError(exitOutput, "zelk: cannot write report file " +
                                           (paths_[f].empty() ? std::string(reportFileNames[f])
                                                              : paths_[f].string()) +
                                           " (" + cause + ")");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void ReportSinks::write(Sink sink, const RecordFormat& format, std::span<const Item> items) {
    // line_ is reused from record to record, so it is emptied first. When the format throws,
    // nothing has reached the sink.
    line_.clear();
    format.write(items, line_);
    put(sink);
}

void ReportSinks::write(Sink sink, const RecordFormat& format, std::initializer_list<Item> items) {
    write(sink, format, std::span<const Item>(items.begin(), items.size()));
}

// Formats the record once and sends the same text to each sink. The console comes last wherever it
// stands in the list, and once even if listed twice, so a line that cannot be written to a report
// is not shown there either.
void ReportSinks::write(std::initializer_list<Sink> sinks, const RecordFormat& format,
                        std::initializer_list<Item> items) {
    line_.clear();
    format.write(std::span<const Item>(items.begin(), items.size()), line_);
    bool console = false;
    for (Sink s : sinks) {
        if (s == Sink::Console)
            console = true;
        else
            put(s);
    }
    if (console) put(Sink::Console);
}

// Sends the kept lines to `target` in the order they were written, each to its own sink. They go
// through put(), so a target that is buffering keeps them in turn.
void ReportSinks::replayInto(ReportSinks& target) {
    size_t begin = 0;
    for (size_t k = 0; k < keptSinks_.size(); ++k) {
        const size_t end = keptEnds_[k];
        // The end of the previous line is the start of this one; `target` loses whatever its line_
        // held.
        target.line_.assign(keptText_, begin, end - begin);
        target.put(keptSinks_[k]);
        begin = end;
    }
    // Cleared only after the last line has gone out, so a second replay does not repeat them.
    keptSinks_.clear();
    keptEnds_.clear();
    keptText_.clear();
}

void ReportSinks::flush() {
    // A buffering object has sent nothing to the console yet, so there is nothing to flush.
    if (buffering()) return;
    console_->flush();
}

}  // namespace zelk
