// The control file: read and checked at set-up, echoed to the summary file, and
// turned into the run's settings.
#include "driver/control_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <vector>

#include "base/errors.hpp"
#include "base/limits.hpp"
#include "base/record_format.hpp"
#include "driver/run.hpp"

namespace zelk {

namespace {

constexpr const char* monthNames[12] = {"JANUARY  ", "FEBRUARY ", "MARCH    ", "APRIL    ",
                                        "MAY      ", "JUNE     ", "JULY     ", "AUGUST   ",
                                        "SEPTEMBER", "OCTOBER  ", "NOVEMBER ", "DECEMBER "};

struct NumberField {
    int first, last;  // columns, 1-based
    const char* name;
    bool real;
};

constexpr NumberField numberFields[9] = {
    {1, 5, "nDims", false},
    {6, 10, "nRollCalls", false},
    {11, 15, "nIterations", false},
    {16, 20, "nIdChars", false},
    {21, 25, "polarityLegislator1", false},
    {26, 30, "polarityLegislator2", false},
    {31, 35, "minVotes", false},
    {36, 41, "minorityCutoff", true},
    {42, 46, "maxSharpenWindow", false},
};

std::string fieldLabel(const NumberField& f) {
    return "line 3, columns " + std::to_string(f.first) + "-" + std::to_string(f.last) + " (" +
           f.name + ")";
}

RunError controlError(const std::string& what) {
    return RunError(exitBadInput, std::string("zelk: ") + controlFileName + " " + what);
}

// Gives `limit` blank lines, then ends.
class BlankLines : public std::streambuf {
  public:
    explicit BlankLines(int limit) : left_(limit) {}

  protected:
    int_type underflow() override {
        if (left_ <= 0) return traits_type::eof();
        const int n = std::min(left_, static_cast<int>(sizeof buffer_));
        std::fill(buffer_, buffer_ + n, '\n');
        left_ -= n;
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type('\n');
    }

  private:
    int left_;
    char buffer_[256];
};

// A vote record is nIdChars characters then nRollCalls integers. Reading one record
// from blank lines shows whether the format's fields fit those items, so that a
// format that cannot read them is reported against line 4 before the vote file is
// read, rather than as a fault of some vote-file line. Blank fields always convert.
// The trial is bounded by a number of lines: a fault that only shows later (a format
// that spends more lines than that on one record) is reported while the vote file
// is read.
void checkVoteFormat(const RecordFormat& format, const RunSettings& s) {
    std::vector<char> id(static_cast<size_t>(s.nIdChars), ' ');
    std::vector<int32_t> codes(static_cast<size_t>(s.nRollCalls), 0);
    std::vector<ItemSlot> slots;
    slots.reserve(id.size() + codes.size());
    for (char& c : id) slots.push_back(ItemSlot::text(&c, 1));
    for (int32_t& v : codes) slots.push_back(ItemSlot::integer(&v));
    BlankLines blank(256);
    std::istream in(&blank);
    LineReader reader(in);
    try {
        format.read(reader, slots);
    } catch (const FormatError& e) {
        // The trial lines mean nothing to the user: keep what the fault is.
        std::string what = e.what();
        if (what.rfind("line ", 0) == 0 && what.find(": ") != std::string::npos)
            what = what.substr(what.find(": ") + 2);
        throw controlError("line 4 (vote record format): " + what + "; a vote record holds " +
                           std::to_string(s.nIdChars) + " identifier characters (nIdChars) then " +
                           std::to_string(s.nRollCalls) + " integer vote codes (nRollCalls)");
    }
}

// Line 1 must name a file the run only reads: a NUL byte would cut the name short,
// and a report file (under its own name, another spelling, or a link) would be
// emptied before it is read. A report file that is a link to the control file is
// refused the same way.
void checkVoteFileName(const std::filesystem::path& dir, const std::string& line,
                       const std::string& shownDir) {
    std::string name = line;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (const std::size_t nul = name.find('\0'); nul != std::string::npos) {
        throw controlError("line 1: the vote file name holds a NUL byte (byte 0) in column " +
                           std::to_string(nul + 1) + "; a file name cannot hold one");
    }
    if (name.empty()) return;
    namespace fs = std::filesystem;
    const auto identity = [](const fs::path& p, struct stat& st) {
        return ::stat(p.c_str(), &st) == 0;
    };
    std::error_code ec;
    const fs::path votePath = dir / name;
    const fs::path voteCanonical = fs::weakly_canonical(votePath, ec);
    struct stat vote {};
    const bool voteExists = identity(votePath, vote);
    struct stat control {};
    const bool controlExists = identity(dir / controlFileName, control);
    for (const char* report : reportFileNames) {
        const fs::path reportPath = dir / report;
        struct stat st {};
        const bool reportExists = identity(reportPath, st);
        const auto same = [&](bool exists, const struct stat& other) {
            return exists && reportExists && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
        };
        std::error_code ec2;
        const bool samePath = !ec && fs::weakly_canonical(reportPath, ec2) == voteCanonical && !ec2;
        if (samePath || same(voteExists, vote)) {
            throw controlError("line 1: vote file " + name + " is the report file " + report +
                               " that the run writes in " + shownDir +
                               (name == report ? "" : " (the same file under another name)") +
                               "; it would be emptied before it is read");
        }
        if (same(controlExists, control)) {
            throw RunError(exitBadInput, std::string("zelk: report file ") + report + " in " +
                                             shownDir + " is the control file " + controlFileName +
                                             " under another name; it would be emptied before "
                                             "it is read");
        }
    }
}

// The reports go to the streams of the run's options when it gives them, else to
// the report files in its working directory.
void attachReports(Run& run) {
    const ReportStreams& to = run.options().reports;
    if (to.given()) {
        run.sinks.attach(*to.summary, *to.log, *to.results);
    } else {
        run.sinks.open(run.options().workDir);
    }
}

// The header (the date and time, on the console and at the top of every report
// file), then the second reading, the start of the run, which gives the seed
// unless the options set one.
void startReports(Run& run) {
    const ClockReading when = run.clock.now();
    static const RecordFormat header = RecordFormat::parse("(1X,I2.2,1X,A9,1X,I4,2X,4(I2.2,'.'))");
    for (Sink s : {Sink::Console, Sink::Summary, Sink::Log, Sink::Results}) {
        run.sinks.write(s, header,
                        {when.day, monthNames[(when.month - 1) % 12], when.year, when.hour,
                         when.minute, when.second, when.hundredths});
    }

    const ClockReading start = run.clock.now();
    run.clock.start(start);
    int64_t seed = 1100LL * start.minute + 1000LL * start.second + 200LL * start.hundredths;
    if (run.options().seed) seed = *run.options().seed;
    run.random.seed(seed);
    run.results.seed = seed;
    static const RecordFormat seedLine = RecordFormat::parse("(' RANDOM NUMBER SEED',I10)");
    run.sinks.write(Sink::Summary, seedLine, {static_cast<int>(seed)});
}

void echoControlLine(Run& run, const std::string& line) {
    static const RecordFormat echo = RecordFormat::parse("(A)");
    run.sinks.write(Sink::Summary, echo, {line});
    run.sinks.write(Sink::Console, echo, {line});
}

void echoControlNumbers(Run& run) {
    const RunSettings& s = run.settings;
    static const RecordFormat numbersEcho = RecordFormat::parse("(7I5,F6.3,I5)");
    for (Sink sink : {Sink::Summary, Sink::Console}) {
        run.sinks.write(sink, numbersEcho,
                        {s.nDims, s.nRollCalls, s.nIterations, s.nIdChars, s.polarityLegislator1,
                         s.polarityLegislator2, s.minVotes, s.minorityCutoff, s.maxSharpenWindow});
    }
}

void endControlEcho(Run& run) {
    static const RecordFormat rule = RecordFormat::parse("(1X,78('*'))");
    run.sinks.write(Sink::Summary, rule, {});
}

}  // namespace

std::string controlLine(std::string_view raw) {
    std::string line(raw.substr(0, 64));
    line.resize(64, ' ');
    return line;
}

void readControlNumbers(std::string_view line, RunSettings& s) {
    for (const NumberField& f : numberFields) {
        for (int col = f.first; col <= f.last; ++col) {
            if (col > static_cast<int>(line.size())) break;
            const char ch = line[col - 1];
            const bool ok = (ch >= '0' && ch <= '9') || ch == ' ' || ch == '+' || ch == '-' ||
                            (f.real && ch == '.');
            if (!ok) {
                const unsigned char byte = static_cast<unsigned char>(ch);
                const std::string shown = ch == '\t'                ? std::string("a tab (byte 9)")
                                          : byte < 32 || byte > 126 ? "byte " + std::to_string(byte)
                                                                    : std::string("'") + ch + "'";
                throw controlError(fieldLabel(f) + ": " + shown + " in column " +
                                   std::to_string(col) + " is not a digit, blank, sign" +
                                   (f.real ? " or decimal point" : ""));
            }
        }
    }
    static const RecordFormat format = RecordFormat::parse("(7I5,F6.3,I5)");
    int32_t v[8] = {};
    float cutoff = 0.0f;
    const ItemSlot slots[9] = {
        ItemSlot::integer(&v[0]), ItemSlot::integer(&v[1]), ItemSlot::integer(&v[2]),
        ItemSlot::integer(&v[3]), ItemSlot::integer(&v[4]), ItemSlot::integer(&v[5]),
        ItemSlot::integer(&v[6]), ItemSlot::real(&cutoff),  ItemSlot::integer(&v[7])};
    std::istringstream in{std::string(line)};
    LineReader reader(in);
    try {
        format.read(reader, slots);
    } catch (const FormatError& e) {
        // The reader names the columns; name the field as well.
        std::string msg = e.what();
        for (const NumberField& f : numberFields) {
            const std::string cols =
                "columns " + std::to_string(f.first) + "-" + std::to_string(f.last);
            if (msg.find(cols) != std::string::npos) {
                msg = fieldLabel(f) + ": " + msg.substr(msg.find(cols) + cols.size() + 2);
                break;
            }
        }
        throw controlError(msg);
    }
    s.nDims = v[0];
    s.nRollCalls = v[1];
    s.nIterations = v[2];
    s.nIdChars = v[3];
    s.polarityLegislator1 = v[4];
    s.polarityLegislator2 = v[5];
    s.minVotes = v[6];
    s.minorityCutoff = cutoff;
    s.maxSharpenWindow = v[7];
    applyControlDefaults(s);
}

void applyControlDefaults(RunSettings& s) {
    if (s.polarityLegislator1 <= 0) s.polarityLegislator1 = 1;
    if (s.polarityLegislator2 <= 0) s.polarityLegislator2 = 1;
    if (s.minVotes <= 0) s.minVotes = 10;
    if (s.minorityCutoff < 0.005f) s.minorityCutoff = 0.005f;
    if (s.maxSharpenWindow <= 0) s.maxSharpenWindow = sharpenWindowLimit;
}

void checkSettings(const RunSettings& s) {
    auto bad = [](const std::string& what) { return controlError("line 3: " + what); };
    auto limit = [](const std::string& what) {
        return RunError(exitLimit, std::string("zelk: ") + controlFileName + " line 3: " + what);
    };
    if (s.nDims < 1) throw bad("nDims " + std::to_string(s.nDims) + " must be at least 1");
    if (s.nDims > maxDims)
        throw limit("nDims " + std::to_string(s.nDims) + " exceeds the limit of " +
                    std::to_string(maxDims) + " dimensions");
    if (s.nRollCalls < 1)
        throw bad("nRollCalls " + std::to_string(s.nRollCalls) + " must be at least 1");
    if (s.nRollCalls > maxRollCalls)
        throw limit("nRollCalls " + std::to_string(s.nRollCalls) + " exceeds the limit of " +
                    std::to_string(maxRollCalls) + " vote columns");
    if (s.nIdChars < 1) throw bad("nIdChars " + std::to_string(s.nIdChars) + " must be at least 1");
    if (s.nIdChars > maxIdChars)
        throw limit("nIdChars " + std::to_string(s.nIdChars) + " exceeds the limit of " +
                    std::to_string(maxIdChars) + " identifier characters");
    if (s.nDims > 1 && s.nIterations < 1)
        throw bad("nIterations " + std::to_string(s.nIterations) +
                  " must be at least 1 with more than one dimension");
    if (s.nDims == 1 && s.maxSharpenWindow > sharpenWindowLimit)
        throw bad("maxSharpenWindow " + std::to_string(s.maxSharpenWindow) +
                  " exceeds the largest sharpening window of " +
                  std::to_string(sharpenWindowLimit));

    RecordFormat voteFormat;
    try {
        voteFormat = RecordFormat::parse(s.voteRecordFormat);
    } catch (const FormatError& e) {
        throw controlError(std::string("line 4 (vote record format): ") + e.what());
    }
    checkVoteFormat(voteFormat, s);

    RecordFormat legislatorFormat;
    try {
        legislatorFormat = RecordFormat::parse(s.legislatorRecordFormat);
    } catch (const FormatError& e) {
        throw controlError(std::string("line 5 (legislator record format): ") + e.what());
    }
    // A trial record with the items of a legislator record shows at once whether
    // the user's format can take them, before any estimation is done.
    std::vector<Item> items;
    const std::string id(static_cast<size_t>(s.nIdChars), 'X');
    items.emplace_back(1);
    for (int c = 0; c < s.nIdChars; ++c) items.emplace_back(std::string_view(id).substr(c, 1));
    items.emplace_back(0);
    items.emplace_back(1);
    items.emplace_back(1.0f);
    items.emplace_back(0.5f);
    if (s.nDims > 1)
        for (int k = 0; k < s.nDims; ++k) items.emplace_back(0.0f);
    std::string out;
    try {
        legislatorFormat.write(items, out);
    } catch (const FormatError& e) {
        throw controlError(std::string("line 5 (legislator record format): ") + e.what());
    }
}

ControlFile readControlFile(const std::filesystem::path& dir) {
    ControlFile out;
    out.dir = dir;
    const std::filesystem::path controlPath = dir / controlFileName;
    std::error_code ec;
    // The working directory by its full name: "." tells the user nothing.
    out.shownDir = std::filesystem::weakly_canonical(dir, ec).string();
    if (ec || out.shownDir.empty()) out.shownDir = dir.string();
    // A directory opens as a stream that reads nothing: say what it is.
    if (std::filesystem::is_directory(controlPath, ec)) {
        throw RunError(exitBadInput, std::string("zelk: control file ") + controlFileName + " in " +
                                         out.shownDir + " is a directory");
    }
    std::ifstream control(controlPath, std::ios::binary);
    if (!control) {
        throw RunError(exitBadInput,
                       std::string("zelk: control file ") + controlFileName +
                           (std::filesystem::exists(controlPath, ec) ? " cannot be read in "
                                                                     : " not found in ") +
                           out.shownDir);
    }
    // The five lines are read before any report file is touched, so that a control
    // file that cannot be read, or whose line 1 names a file the run writes, leaves
    // an earlier run's files as they were.
    try {
        LineReader reader(control);
        std::string_view raw;
        while (out.lines.size() < 5 && reader.next(raw)) out.lines.push_back(controlLine(raw));
    } catch (const LineError& e) {
        throw controlError(e.what());
    }
    if (!out.lines.empty()) checkVoteFileName(dir, out.lines[0], out.shownDir);
    return out;
}

const std::string& ControlFile::line(int number) const {
    if (number > static_cast<int>(lines.size())) {
        throw controlError("has " + std::to_string(lines.size()) +
                           " lines; five are needed (vote file, title, numbers, vote "
                           "record format, legislator record format)");
    }
    return lines[static_cast<std::size_t>(number - 1)];
}

void openReports(Run& run) {
    attachReports(run);
    startReports(run);
}

void takeVoteFileName(Run& run, const ControlFile& control) {
    run.settings.voteFileName = control.line(1);
    echoControlLine(run, run.settings.voteFileName);
}

std::ifstream openVoteFile(const Run& run, const ControlFile& control) {
    std::string name = run.settings.voteFileName;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::filesystem::path votePath = control.dir / name;
    std::error_code ec;
    if (name.empty()) {
        throw RunError(exitBadInput, std::string("zelk: ") + controlFileName +
                                         " line 1 is blank; it must name the vote file");
    }
    if (std::filesystem::is_directory(votePath, ec)) {
        throw RunError(exitBadInput, std::string("zelk: ") + controlFileName +
                                         " line 1: vote file '" + name + "' is a directory");
    }
    std::ifstream voteFile(votePath, std::ios::binary);
    if (!voteFile) {
        // The name as typed, and where a relative name was looked for.
        const bool there = std::filesystem::exists(votePath, ec);
        std::string msg = std::string("zelk: vote file ") + name + " (" + controlFileName +
                          " line 1)" + (there ? " cannot be read" : " not found");
        if (!std::filesystem::path(name).is_absolute()) msg += " in " + control.shownDir;
        throw RunError(exitBadInput, msg);
    }
    return voteFile;
}

void setUpRun(Run& run, const ControlFile& control) {
    RunSettings& s = run.settings;
    s.title = control.line(2);
    echoControlLine(run, s.title);

    readControlNumbers(control.line(3), s);
    echoControlNumbers(run);

    s.voteRecordFormat = control.line(4);
    echoControlLine(run, s.voteRecordFormat);
    s.legislatorRecordFormat = control.line(5);
    echoControlLine(run, s.legislatorRecordFormat);
    endControlEcho(run);

    checkSettings(s);
}

void setUpRun(Run& run, const RunInput& input) {
    RunSettings& s = run.settings;
    s = input.settings;
    for (std::string* line :
         {&s.voteFileName, &s.title, &s.voteRecordFormat, &s.legislatorRecordFormat})
        *line = controlLine(*line);
    applyControlDefaults(s);
    echoControlLine(run, s.voteFileName);
    echoControlLine(run, s.title);
    echoControlNumbers(run);
    echoControlLine(run, s.voteRecordFormat);
    echoControlLine(run, s.legislatorRecordFormat);
    endControlEcho(run);
    checkSettings(s);
}

}  // namespace zelk
