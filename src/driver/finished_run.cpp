/*
 * Rebuilds a finished run from the files in its directory and computes the digest that ties those
 * files together. readFinishedRun passes one FinishedRun through the readers in a fixed order: the
 * summary gives the settings and the vote file's name, the log gives the counts, the vote file is
 * read and screened again, and the result records are then matched to the legislators and roll
 * calls that screening kept. Later steps rely on fields set by earlier ones, so the order matters.
 * Failures leave as RunError with a message naming the file concerned. The digest functions hash
 * the control, vote and report files, so that a later change to one of them shows.
 */
#include "driver/finished_run.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>

#include "base/errors.hpp"
#include "base/line_reader.hpp"
#include "base/record_format.hpp"
#include "driver/control_file.hpp"
#include "driver/screening.hpp"

namespace zelk {

namespace {

namespace fs = std::filesystem;

// The run's failures are bad input to the front end that reads it.
RunError badRun(const std::string& message) {
    return RunError(exitBadInput, message);
}

// Carriage returns go as well as blanks, so a name cut from a padded 64-character control line
// compares equal to the bare name.
std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

// A report file as lines, for the files whose lines are found by their labels.
struct FileLines {
    std::string name;
    // Line ends are removed but blank lines stay, so index i is line i + 1 of the file.
    std::vector<std::string> lines;

    RunError error(size_t index, const std::string& what) const {
        return badRun("zelk: " + name + " line " + std::to_string(index + 1) + ": " + what);
    }
};

// Opens in binary and strips one trailing carriage return itself, so files with either kind of
// line end give the same lines on each platform.
FileLines loadLines(const fs::path& dir, const char* name) {
    FileLines f;
    f.name = (dir / name).string();
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) throw badRun("zelk: " + f.name + " not found: is this a run directory?");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        f.lines.push_back(std::move(line));
    }
    return f;
}

// Reads the fields of one line in fixed columns through a record format.
void readFields(const FileLines& f, size_t index, const RecordFormat& format,
                std::initializer_list<ItemSlot> slots) {
    // The line gets a stream and a reader of its own, so the reader cannot know where it stood in
    // the file; the line number of an error comes from index instead.
    std::istringstream in(f.lines[index]);
    LineReader reader(in);
    try {
        if (!format.read(reader, std::span<const ItemSlot>(slots.begin(), slots.size())))
            throw f.error(index, "line is empty");
    } catch (const FormatError& e) {
        throw f.error(index, std::string("unreadable: ") + e.what());
    }
}

// A string shorter than the prefix compares unequal without a length check, since compare cuts the
// range to what is there.
bool startsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Skips 22 columns, then reads four two-digit numbers with one separator column after each,
// whatever character that is. The first three are hour, minute and second.
TimeOfDay readTime(const FileLines& f, size_t index) {
    static const RecordFormat format = RecordFormat::parse("(22X,4(I2,1X))");
    int32_t v[4] = {};
    readFields(f, index, format,
               {ItemSlot::integer(&v[0]), ItemSlot::integer(&v[1]), ItemSlot::integer(&v[2]),
                ItemSlot::integer(&v[3])});
    return {v[0], v[1], v[2], v[3]};
}

void readSummary(FinishedRun& run) {
    const FileLines f = loadLines(run.dir, "ZELK21.DAT");
    if (f.lines.size() < 8) throw f.error(f.lines.size(), "the run summary ends before its echo");
    // Drops the first column of the line. The test for an empty line keeps substr from starting
    // past the end, which would throw.
    run.date = f.lines[0].substr(f.lines[0].empty() ? 0 : 1);
    if (!startsWith(f.lines[1], " RANDOM NUMBER SEED")) throw f.error(1, "no seed line");
    static const RecordFormat seedFormat = RecordFormat::parse("(19X,I10)");
    int32_t seed = 0;
    readFields(f, 1, seedFormat, {ItemSlot::integer(&seed)});
    run.seed = seed;

    RunSettings& s = run.settings;
    s.voteFileName = controlLine(f.lines[2]);
    s.title = controlLine(f.lines[3]);
    try {
        // Settings come from the echo in the summary, not from the control file, so a run
        // directory without a control file can still be read.
        readControlNumbers(controlLine(f.lines[4]), s);
    } catch (const std::exception& e) {
        throw f.error(4, std::string("the echo of control line 3 is unreadable: ") + e.what());
    }
    s.voteRecordFormat = controlLine(f.lines[5]);
    s.legislatorRecordFormat = controlLine(f.lines[6]);
    // The settings keep the padded 64 characters; the trimmed copy is the one used to build paths
    // and to name the file in the digest.
    run.voteFile = trimRight(s.voteFileName);
    run.title = trimRight(s.title);

    static const RecordFormat passFormat = RecordFormat::parse("(I3,12X,I3,2I8,3F9.5,9X,F9.5)");
    static const RecordFormat bestFormat = RecordFormat::parse("(18X,I8,17X,2F9.5)");
    static const RecordFormat legislatorFormat = RecordFormat::parse("(I3,12X,I3,2I8,4F9.5)");
    static const RecordFormat sharpenFormat = RecordFormat::parse("(15X,I3,2I8)");
    static const RecordFormat finalFormat = RecordFormat::parse("(15X,I3,2I8,3F9.5)");
    static const RecordFormat volumeFormat = RecordFormat::parse("(17X,2F9.4)");
    bool ended = false;
    bool started = false;
    int lastIteration = 0;
    for (size_t i = 8; i < f.lines.size(); ++i) {
        const std::string& line = f.lines[i];
        // Characters 4 to 15, just after the three-digit pass number, so the comparison holds
        // whatever the number is. Lines under 15 characters give an empty label, which matches
        // neither pass kind.
        const std::string label = line.size() >= 15 ? line.substr(3, 12) : "";
        int32_t dims = 0;
        if (label == " ROLL CALLS ") {
            PassFit p;
            p.kind = PassFit::Kind::RollCalls;
            readFields(f, i, passFormat,
                       {ItemSlot::integer(&p.pass), ItemSlot::integer(&dims),
                        ItemSlot::integer(&p.errors), ItemSlot::integer(&p.votes),
                        ItemSlot::real(&p.errorFraction), ItemSlot::real(&p.correctFraction),
                        ItemSlot::real(&p.pre), ItemSlot::real(&p.change)});
            // In one dimension a roll-call line is followed by a line with the best fit so far.
            // Moving i on consumes it here, so the loop does not look at it again as a line of its
            // own.
            if (run.oneDimensional() && i + 1 < f.lines.size()) {
                ++i;
                readFields(f, i, bestFormat,
                           {ItemSlot::integer(&p.bestErrors), ItemSlot::real(&p.bestCorrect),
                            ItemSlot::real(&p.bestPre)});
            }
            lastIteration = p.pass;
            run.passes.push_back(p);
        } else if (label == " LEGISLATORS") {
            PassFit p;
            p.kind = PassFit::Kind::Legislators;
            readFields(
                f, i, legislatorFormat,
                {ItemSlot::integer(&p.pass), ItemSlot::integer(&dims), ItemSlot::integer(&p.errors),
                 ItemSlot::integer(&p.votes), ItemSlot::real(&p.errorFraction),
                 ItemSlot::real(&p.correctFraction), ItemSlot::real(&p.pre), ItemSlot::real(&p.r)});
            // With more than one dimension the number printed on this line is replaced by that of
            // the latest roll-call line, which pairs the two halves of an iteration. Before the
            // first roll-call line it is 0.
            if (!run.oneDimensional()) p.pass = lastIteration;
            run.passes.push_back(p);
        } else if (startsWith(line, " SHARPEN       ")) {
            PassFit p;
            p.kind = PassFit::Kind::Sharpen;
            readFields(f, i, sharpenFormat,
                       {ItemSlot::integer(&p.pass), ItemSlot::integer(&p.errors),
                        ItemSlot::integer(&p.votes)});
            run.passes.push_back(p);
        } else if (startsWith(line, " L-PERMUTATIONS") || startsWith(line, " MACHINE PREC. ")) {
            // Both labels fill the same FinalFit, so if more than one such line occurs the last
            // one in the file stands.
            FinalFit& fit = run.final;
            readFields(f, i, finalFormat,
                       {ItemSlot::integer(&dims), ItemSlot::integer(&fit.errors),
                        ItemSlot::integer(&fit.votes), ItemSlot::real(&fit.errorFraction),
                        ItemSlot::real(&fit.correctFraction), ItemSlot::real(&fit.pre)});
        } else if (startsWith(line, " MEAN VOLUME LEG.")) {
            readFields(f, i, volumeFormat,
                       {ItemSlot::real(&run.final.meanReach), ItemSlot::real(&run.final.sdReach)});
        } else if (startsWith(line, " HEY THESE ARE NOT EQUAL!")) {
            ++run.notEqualWarnings;
        } else if (startsWith(line, " ELAPSED TIME OF JOB  ")) {
            run.end = readTime(f, i);
            ended = true;
        } else if (line.size() > 22 && line.find_first_not_of(' ') == 22) {
            // The start time has no label: it is recognised by 22 blanks followed by something in
            // column 23, the column where readTime begins to read.
            run.start = readTime(f, i);
            started = true;
        }
    }
    // A run that stopped early lacks these lines, and its other files cannot be relied on to be
    // complete, so reading ends here.
    if (!ended || !started) {
        throw f.error(f.lines.size() - 1,
                      "the run summary has no closing time lines: the run did not finish");
    }
    const auto seconds = [](const TimeOfDay& t) {
        return 3600 * t.hour + 60 * t.minute + t.second;
    };
    // Times carry no date, so a day is added and the remainder taken to allow for a run past
    // midnight. From 23:59:30 (86370) to 00:00:10 (10) gives 10 - 86370 + 86400 = 40 seconds;
    // without midnight between them the added day drops out again. The result lies between 0 and
    // 86399.
    run.secondsElapsed = (seconds(run.end) - seconds(run.start) + 86400) % 86400;
}

// Needs the settings from readSummary for the check of the column count. The second line holds the
// number of records and vote columns; the screening counts and the eigenvalue table are found
// further down by their labels.
void readLog(FinishedRun& run) {
    const FileLines f = loadLines(run.dir, "ZELK23.DAT");
    static const RecordFormat countFormat = RecordFormat::parse("(2I5)");
    static const RecordFormat rollCallFormat = RecordFormat::parse("(17X,I8,18X,I8,18X,I8)");
    static const RecordFormat legislatorFormat = RecordFormat::parse("(18X,I4,18X,I4,18X,I4)");
    static const RecordFormat eigenFormat = RecordFormat::parse("(I4,6F10.4)");
    if (f.lines.size() < 2) throw f.error(f.lines.size(), "the log ends before the count line");
    int32_t rows = 0, cols = 0, rejected = 0;
    readFields(f, 1, countFormat, {ItemSlot::integer(&rows), ItemSlot::integer(&cols)});
    bool haveRollCalls = false, haveLegislators = false;
    int performanceLines = 0;
    for (size_t i = 2; i < f.lines.size(); ++i) {
        const std::string& line = f.lines[i];
        if (startsWith(line, " ROLL-CALLS READ=")) {
            readFields(f, i, rollCallFormat,
                       {ItemSlot::integer(&run.rollCallsRead), ItemSlot::integer(&rejected),
                        ItemSlot::integer(&run.rollCallsKept)});
            haveRollCalls = true;
        } else if (startsWith(line, " LEGISLATORS READ=")) {
            readFields(f, i, legislatorFormat,
                       {ItemSlot::integer(&run.legislatorsRead), ItemSlot::integer(&rejected),
                        ItemSlot::integer(&run.legislatorsKept)});
            haveLegislators = true;
        } else if (startsWith(line, " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=")) {
            // The performance line occurs more than once, and the eigenvalue table is taken after
            // the second one. The count goes up on each occurrence, so a third does not read a
            // table again.
            if (++performanceLines != 2) continue;
            // At most 20 rows are taken, and fewer when the file ends first. The index i stays
            // where it is, so the outer loop passes over the table's lines afterwards.
            for (size_t k = i + 1; k < f.lines.size() && k <= i + 20; ++k) {
                EigenRow e;
                readFields(
                    f, k, eigenFormat,
                    {ItemSlot::integer(&e.k), ItemSlot::real(&e.doubleCentred),
                     ItemSlot::real(&e.doubleCentredShare),
                     ItemSlot::real(&e.doubleCentredCumulative), ItemSlot::real(&e.agreement),
                     ItemSlot::real(&e.agreementShare), ItemSlot::real(&e.agreementCumulative)});
                // Rows must be numbered 1, 2, 3 and so on. The first row whose number is not the
                // next one ends the table and is not stored: after 8 rows, a line that reads as
                // anything but 9 stops the loop.
                if (e.k != static_cast<int>(run.eigenvalues.size()) + 1) break;
                run.eigenvalues.push_back(e);
            }
        }
    }
    if (!haveRollCalls || !haveLegislators)
        throw f.error(f.lines.size() - 1, "the log has no screening lines");
    // A legislator count of 1000 or more fills its four columns; the count line
    // holds the records read in any case.
    run.legislatorsRead = rows;
    // The summary and the log must describe the same run. A mismatch here would otherwise make
    // readVotes cut the vote records at the wrong width.
    if (cols != run.settings.nRollCalls)
        throw f.error(1, "the count line shows " + std::to_string(cols) +
                             " vote columns where the control file has " +
                             std::to_string(run.settings.nRollCalls));
}

// Reads the vote file with the run's own record format into two flat arrays, one of identifier
// characters and one of vote codes, record after record. It needs the settings from readSummary
// and legislatorsRead from readLog.
void readVotes(FinishedRun& run, VoteMatrix& votes) {
    const RunSettings& s = run.settings;
    const fs::path path = run.dir / run.voteFile;
    const std::string shown = path.string();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw badRun("zelk: vote file " + shown + " of the run not found");
    RecordFormat format;
    try {
        format = RecordFormat::parse(s.voteRecordFormat);
    } catch (const FormatError& e) {
        throw badRun("zelk: the run's vote record format does not parse: " + std::string(e.what()));
    }
    const int idChars = s.nIdChars;
    const int columns = s.nRollCalls;
    // Codes are appended one full record at a time, so the stride is the number of columns. With 3
    // columns, the third vote of the second record is at index 1 * 3 + 2 = 5.
    votes.stride = columns;
    votes.idChars = idChars;
    std::vector<char> id(static_cast<size_t>(idChars), ' ');
    std::vector<int32_t> codes(static_cast<size_t>(columns), 0);
    std::vector<ItemSlot> slots;
    // The slots point into id and codes, so neither vector may be resized while the format reads
    // through them. Each record overwrites the one before, which is why the loop copies them out.
    for (int c = 0; c < idChars; ++c) slots.push_back(ItemSlot::text(&id[c], 1));
    for (int j = 0; j < columns; ++j) slots.push_back(ItemSlot::integer(&codes[j]));
    LineReader reader(in);
    try {
        while (format.read(reader, slots)) {
            votes.identifiers.insert(votes.identifiers.end(), id.begin(), id.end());
            votes.codes.insert(votes.codes.end(), codes.begin(), codes.end());
            // One record beyond the expected count is enough to show that the file has grown. If
            // the run read 102, the loop stops after 103 and the comparison below fails, without
            // reading the rest.
            if (static_cast<int>(votes.identifiers.size() / idChars) > run.legislatorsRead) break;
        }
    } catch (const FormatError& e) {
        throw badRun("zelk: vote file " + shown + " " + e.what());
    }
    const int records = static_cast<int>(votes.identifiers.size()) / idChars;
    if (records != run.legislatorsRead) {
        throw badRun("zelk: vote file " + shown + " holds " + std::to_string(records) +
                     " records where the run read " + std::to_string(run.legislatorsRead) +
                     ": it has changed since the run");
    }
}

std::string formatShare(double share) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", share);
    return buf;
}

// Repeats the run's screening on the vote file with the run's own cutoff and minimum, because the
// result file lists kept legislators and roll calls while the caller also gets the dropped ones,
// with the reason. Needs the votes from readVotes and the kept counts from readLog.
void screen(FinishedRun& run, const VoteMatrix& votes) {
    const RunSettings& s = run.settings;
    const int rows = run.legislatorsRead;
    const int cols = s.nRollCalls;
    const ScreeningDecisions d =
        screeningDecisions(votes, rows, cols, s.minorityCutoff, s.minVotes);
    int kept = 0;
    for (int i = 0; i < rows; ++i) {
        RunLegislator l;
        l.row = i + 1;
        l.code = trimRight(std::string(votes.identifier(i), static_cast<size_t>(votes.idChars)));
        l.yeasRead = d.legislatorYeas[i];
        l.naysRead = d.legislatorNays[i];
        l.kept = d.keepLegislator[i] != 0;
        if (l.kept) {
            // The number counts kept legislators, while row counts records of the file. If the
            // second of four records is dropped, row 3 gets number 2. A dropped legislator is
            // given no number.
            l.number = ++kept;
        } else {
            l.dropReason = std::to_string(l.yeasRead + l.naysRead) +
                           " yea or nay votes; more than " + std::to_string(s.minVotes) +
                           " needed (minVotes)";
        }
        run.legislators.push_back(std::move(l));
    }
    int keptCols = 0;
    for (int j = 0; j < cols; ++j) {
        RunRollCall r;
        r.column = j + 1;
        r.yeasRead = d.rollCallYeas[j];
        r.naysRead = d.rollCallNays[j];
        // With no legislator kept no roll call is kept either.
        r.kept = d.keepRollCall[j] != 0 && kept > 0;
        const int total = r.yeasRead + r.naysRead;
        if (r.kept) {
            // Numbered like the legislators, among the kept roll calls, while column stays the
            // position in the vote record.
            r.number = ++keptCols;
        } else if (kept == 0) {
            r.dropReason = "no legislator kept";
        } else if (total == 0) {
            // The reasons are tested from the general to the particular. This test must come
            // before the share is worked out, since total is its divisor.
            r.dropReason = "no yea or nay vote";
        } else if (std::min(r.yeasRead, r.naysRead) == 0) {
            r.dropReason = "unanimous";
        } else {
            // Reached when both sides have votes but the smaller side is too small. With 97 yeas,
            // 2 nays and a cutoff of 0.025, the share is 2 / 99, shown as 0.020.
            r.dropReason =
                "minority share " +
                formatShare(static_cast<double>(std::min(r.yeasRead, r.naysRead)) / total) +
                " not above the cutoff " + formatShare(s.minorityCutoff) + " (minorityCutoff)";
        }
        run.rollCalls.push_back(std::move(r));
    }
    // Equal counts show that the vote file still screens as it did, not that it is unchanged.
    // readResults goes further and compares identifiers and source columns record by record.
    if (kept != run.legislatorsKept || keptCols != run.rollCallsKept) {
        throw badRun("zelk: vote file " + (run.dir / run.voteFile).string() + " gives " +
                     std::to_string(kept) + " legislators and " + std::to_string(keptCols) +
                     " roll calls after screening where the run kept " +
                     std::to_string(run.legislatorsKept) + " and " +
                     std::to_string(run.rollCallsKept) + ": it has changed since the run");
    }
}

// Reads the result records in the order they stand in the file. In one dimension these are
// legislators by rank, a rule, the same legislators in vote file order with their counts, a rule,
// then the roll calls. Otherwise legislators come with their coordinates, followed directly by the
// roll calls. The numbers of records to expect come from screen, which must have run first.
void readResults(FinishedRun& run) {
    const fs::path path = run.dir / "ZELK25.DAT";
    const std::string shown = path.string();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw badRun("zelk: " + shown + " not found: is this a run directory?");
    LineReader reader(in);
    auto fail = [&](const std::string& what) {
        return badRun("zelk: " + shown + " line " + std::to_string(reader.lineNumber()) + ": " +
                      what);
    };
    auto endedEarly = [&]() {
        return badRun("zelk: " + shown + " ends at line " + std::to_string(reader.lineNumber()) +
                      " before the last record: the run did not finish");
    };
    std::string_view line;
    if (!reader.next(line)) throw endedEarly();  // the header

    const RunSettings& s = run.settings;
    const int d = s.nDims;
    const bool oneDim = run.oneDimensional();
    RecordFormat legislatorFormat;
    try {
        legislatorFormat = RecordFormat::parse(s.legislatorRecordFormat);
    } catch (const FormatError& e) {
        throw badRun("zelk: the run's legislator record format does not parse: " +
                     std::string(e.what()));
    }
    // Pointers into run.legislators and run.rollCalls in file order, so the k-th entry belongs to
    // the k-th record. Neither vector may grow while these are in use.
    std::vector<RunLegislator*> kept;
    for (RunLegislator& l : run.legislators)
        if (l.kept) kept.push_back(&l);
    std::vector<RunRollCall*> keptCalls;
    for (RunRollCall& r : run.rollCalls)
        if (r.kept) keptCalls.push_back(&r);

    // One legislator record: number or position, identifier, errors, votes,
    // classified fraction, then the rank or the reach and the coordinates.
    const int idChars = s.nIdChars;
    // These variables are the landing place of each legislator record. The slots point at them, so
    // a caller must copy what it wants before the next read.
    std::string id(static_cast<size_t>(idChars), ' ');
    int32_t lead = 0, errors = 0, votes = 0;
    float classified = 0, fourth = 0;
    std::vector<float> coords(static_cast<size_t>(d), 0.0f);
    std::vector<ItemSlot> slots;
    slots.push_back(ItemSlot::integer(&lead));
    for (int c = 0; c < idChars; ++c) slots.push_back(ItemSlot::text(&id[c], 1));
    slots.push_back(ItemSlot::integer(&errors));
    slots.push_back(ItemSlot::integer(&votes));
    slots.push_back(ItemSlot::real(&classified));
    slots.push_back(ItemSlot::real(&fourth));
    // A one-dimensional record ends with the rank and has no coordinates, so its slot list stops
    // at the fourth number.
    if (!oneDim)
        for (float& x : coords) slots.push_back(ItemSlot::real(&x));
    auto readLegislator = [&]() {
        try {
            if (!legislatorFormat.read(reader, slots)) throw endedEarly();
        } catch (const FormatError& e) {
            throw badRun("zelk: " + shown + " " + e.what());
        }
    };
    // The k-th kept legislator's record of the block that carries the counts: its
    // identifier checked against the vote file's, its counts taken.
    auto readCounts = [&](int k) -> RunLegislator& {
        readLegislator();
        RunLegislator& l = *kept[k];
        if (trimRight(id) != l.code)
            throw fail("legislator '" + trimRight(id) + "' where the vote file has '" + l.code +
                       "' (record " + std::to_string(l.row) + "): the vote file has changed");
        l.errors = errors;
        l.votes = votes;
        l.classified = classified;
        return l;
    };
    // One roll-call record in `format` into `callSlots` (whose first two are the
    // record's number and source column), checked against the column screening gave.
    auto readCall = [&](const RecordFormat& format, const std::vector<ItemSlot>& callSlots,
                        const int32_t& number, const int32_t& source, const RunRollCall& c) {
        try {
            if (!format.read(reader, callSlots)) throw endedEarly();
        } catch (const FormatError& e) {
            throw badRun("zelk: " + shown + " " + e.what());
        }
        // The lambda takes number and source by reference because the read just above fills them
        // through the slots; copies made at the call would still hold 0. The number itself is used
        // for the message alone, and the column decides.
        if (source != c.column)
            throw fail("roll call " + std::to_string(number) + " comes from column " +
                       std::to_string(source) + " where screening gives column " +
                       std::to_string(c.column));
    };
    // Takes a line as a rule if it has an asterisk somewhere. A data line here means that a block
    // holds more records than screening kept.
    auto skipRule = [&]() {
        if (!reader.next(line) || line.find('*') == std::string_view::npos)
            throw fail("a rule line of asterisks was expected");
    };
    const int n = static_cast<int>(kept.size());
    const int r = static_cast<int>(keptCalls.size());
    if (oneDim) {
        // By rank: the position and the rank; the identifier tells who it is.
        std::map<std::string, std::vector<std::pair<int, float>>> byCode;
        // The first pass collects position and rank under each identifier. The second block has
        // the counts but not the position, so the two are joined by identifier and rank.
        for (int k = 0; k < n; ++k) {
            readLegislator();
            byCode[trimRight(id)].push_back({lead, fourth});
        }
        skipRule();
        for (int k = 0; k < n; ++k) {
            RunLegislator& l = readCounts(k);
            l.rank = fourth;
            // Identifiers may repeat: take the first unused rank record with this rank.
            auto& list = byCode[l.code];
            for (auto it = list.begin(); it != list.end(); ++it) {
                // Exact comparison works since both ranks are read from text through the same
                // format. If one identifier has positions 3 and 7 with ranks 3 and 7, the record
                // with rank 7 passes the first entry and takes the second. Erasing it leaves the
                // other for the next legislator with that identifier, also when their ranks are
                // tied.
                if (it->second == fourth) {
                    l.position = it->first;
                    list.erase(it);
                    break;
                }
            }
        }
        skipRule();
        static const RecordFormat callFormat = RecordFormat::parse("(2I5,3I4,F7.3,2I2,F10.3)");
        for (int k = 0; k < r; ++k) {
            RunRollCall& c = *keptCalls[k];
            int32_t number = 0, source = 0;
            readCall(
                callFormat,
                {ItemSlot::integer(&number), ItemSlot::integer(&source), ItemSlot::integer(&c.yeas),
                 ItemSlot::integer(&c.nays), ItemSlot::integer(&c.errors), ItemSlot::real(&c.pre),
                 ItemSlot::integer(&c.codeBelow), ItemSlot::integer(&c.codeAbove),
                 ItemSlot::real(&c.rankPosition)},
                number, source, c);
        }
    } else {
        for (int k = 0; k < n; ++k) {
            RunLegislator& l = readCounts(k);
            l.reach = fourth;
            l.coords = coords;
        }
        // The real fields are the pre value, the midpoint and one normal component per dimension,
        // hence d + 2. For two dimensions the format is "(2I5,5I4,2I2,4F7.3)". The slots below
        // must follow the same order.
        const RecordFormat callFormat =
            RecordFormat::parse("(2I5,5I4,2I2," + std::to_string(d + 2) + "F7.3)");
        std::vector<float> normal(static_cast<size_t>(d), 0.0f);
        for (int k = 0; k < r; ++k) {
            RunRollCall& c = *keptCalls[k];
            int32_t number = 0, source = 0;
            std::vector<ItemSlot> callSlots = {
                ItemSlot::integer(&number),      ItemSlot::integer(&source),
                ItemSlot::integer(&c.yeas),      ItemSlot::integer(&c.nays),
                ItemSlot::integer(&c.errors),    ItemSlot::integer(&c.below),
                ItemSlot::integer(&c.above),     ItemSlot::integer(&c.codeBelow),
                ItemSlot::integer(&c.codeAbove), ItemSlot::real(&c.pre),
                ItemSlot::real(&c.midpoint)};
            for (float& x : normal) callSlots.push_back(ItemSlot::real(&x));
            readCall(callFormat, callSlots, number, source, c);
            // Copied after the read, because the slots point into the shared vector, which the
            // next record overwrites.
            c.normal = normal;
        }
    }
}

// The control file's five lines, when there is one.
void readControlLines(FinishedRun& run) {
    const fs::path file = run.dir / controlFileName;
    std::error_code ec;
    // A directory without a control file is accepted: controlLines stays empty, and
    // readFinishedRun then leaves out the digest check, which would need to hash that file.
    if (!fs::exists(file, ec)) return;
    const FileLines f = loadLines(run.dir, controlFileName);
    if (f.lines.size() < 5)
        throw badRun("zelk: " + f.name + " has " + std::to_string(f.lines.size()) +
                     " lines; a control file has 5");
    // Further lines in the file are ignored here, though they do count in its hash.
    for (size_t k = 0; k < 5; ++k) run.controlLines.push_back(controlLine(f.lines[k]));
}

// The files a digest covers, in its order: the control file, the vote file, the
// three report files.
std::vector<std::string> digestFiles(const std::string& voteFile) {
    return {controlFileName, voteFile, "ZELK21.DAT", "ZELK23.DAT", "ZELK25.DAT"};
}

// The digest lines of the files of `dir` as they are: "NAME HASH" per file, then
// "run HASH" over those lines.
std::string digestText(const fs::path& dir, const std::string& voteFile) {
    std::string text;
    for (const std::string& name : digestFiles(voteFile))
        text.append(name).append(" ").append(fileHash(dir / name)).append("\n");
    // Hashes the text of the lines above with the same steps as fileHash, so the run's hash
    // depends on names and order as well as contents. The arithmetic is unsigned and wraps at 64
    // bits.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    char buf[17];
    // Sixteen digits with leading zeros plus the terminating null fill the buffer exactly;
    // checkDigest relies on that fixed width.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return text + "run " + buf + "\n";
}

// The digest of the run as its files are now, checked against the digest file when
// the run left one.
void checkDigest(FinishedRun& run) {
    const std::string now = digestText(run.dir, run.voteFile);
    // Searches from the end, so a vote file name that contains "run " does not mislead it, and
    // takes the 16 digits that follow.
    run.digest = now.substr(now.rfind("run ") + 4, 16);
    const fs::path stored = run.dir / runDigestName;
    std::error_code ec;
    // Without a stored digest there is nothing to compare: the digest is still set, and
    // digestStored is left as it was.
    if (!fs::exists(stored, ec)) return;
    const FileLines f = loadLines(run.dir, runDigestName);
    std::istringstream nowLines(now);
    std::string line;
    size_t k = 0;
    while (std::getline(nowLines, line)) {
        // Cuts at the last blank because the vote file's name may itself contain blanks, while the
        // hash has none.
        const std::string name = line.substr(0, line.rfind(' '));
        if (name == "run") break;
        // Lines are compared in digest order, so the message names the first file that differs. A
        // stored digest with too few lines counts as a change too. The closing run line needs no
        // comparison, as it follows from the lines before it.
        if (k >= f.lines.size() || f.lines[k] != line)
            throw badRun("zelk: " + (run.dir / name).string() +
                         " has changed since the run that wrote " + f.name +
                         ": its report files belong to other input; run it again");
        ++k;
    }
    run.digestStored = true;
}

}  // namespace

// Hashes the raw bytes in blocks of 64 KiB, so a large file need not fit in memory. Binary mode
// makes a change of line ends alter the hash.
std::string fileHash(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw badRun("zelk: " + file.string() + " cannot be read");
    uint64_t h = 0xcbf29ce484222325ull;
    char buf[1 << 16];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and puts the stream in a failed state, yet its
        // bytes are in the buffer. They are counted by gcount and hashed before the loop tests the
        // stream again.
        const std::streamsize got = in.gcount();
        // The cast keeps bytes above 127 from being sign-extended, which would change the upper
        // bits and make the hash depend on whether char is signed.
        for (std::streamsize i = 0; i < got; ++i)
            h = (h ^ static_cast<unsigned char>(buf[i])) * 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The error code is taken and dropped, so this does not throw on a file system error, and a
// directory without a digest file is no error at all.
void removeRunDigest(const fs::path& dir) {
    std::error_code ec;
    fs::remove(dir / runDigestName, ec);
}

// Hashes the files as they are on disk at the time of the call, so the reports must be fully
// written and closed first; otherwise checkDigest would later report them as changed.
void writeRunDigest(const fs::path& dir, const std::string& voteFile) {
    std::string text;
    try {
        text = digestText(dir, voteFile);
    } catch (const RunError& e) {
        // An unreadable file is bad input to a reader of the run but a failed output to the run
        // itself, so the message is kept and the exit code replaced.
        throw RunError(exitOutput, e.what());
    }
    const fs::path file = dir / runDigestName;
    // Written under a temporary name in the same directory and then renamed, so an interrupted
    // write does not leave half a digest under the real name.
    const fs::path tmp = dir / (std::string(runDigestName) + ".part");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the test because buffered text may reach the disk only then; a full disk
        // would otherwise go unnoticed until the destructor, which reports nothing.
        out.close();
        if (!out) throw RunError(exitOutput, "zelk: cannot write " + tmp.string());
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec) throw RunError(exitOutput, "zelk: cannot write " + file.string() + ": " + ec.message());
}

// Each step uses what the earlier ones stored, so they cannot be reordered freely: readVotes needs
// the format and the record count, screen needs the votes, and readResults needs the kept flags.
// The digest check comes last, so a changed vote file may already be reported by one of the
// earlier comparisons.
FinishedRun readFinishedRun(const fs::path& dir) {
    FinishedRun run;
    run.dir = dir;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw badRun("zelk: run directory " + dir.string() + " not found");
    readSummary(run);
    readLog(run);
    VoteMatrix votes;
    readVotes(run, votes);
    screen(run, votes);
    readResults(run);
    readControlLines(run);
    if (!run.controlLines.empty()) checkDigest(run);
    return run;
}

// Returns the bytes after the first line unchanged, so two result files that differ in their
// header alone give equal strings. A file with nothing after its header gives an empty string, not
// an error.
std::string resultRecords(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw badRun("zelk: " + file.string() + " not found: is this a run directory?");
    std::string header;
    std::getline(in, header);
    std::ostringstream rest;
    rest << in.rdbuf();
    return rest.str();
}

}  // namespace zelk
