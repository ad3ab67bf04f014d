/*
 * Measures how much each legislator's place depends on the particular roll calls, by repeating the
 * estimate on resampled roll calls and condensing the repeats into CSV tables. The steps share no
 * memory, just files under DIR/replicates: prepare() reruns the finished run in folder 0, checks
 * it against the original and stores the kept votes, the main configuration and the plan.
 * runReplicate() works from those files and the control file and leaves a result.txt in its own
 * folder, so replicates can run in threads here or as separate processes. collect() needs a result
 * from each planned replicate; it aligns the successful ones to the main configuration before
 * summarising them. runBootstrap() drives this order, or replaces the middle step by a job file
 * for a scheduler.
 */
#include "bootstrap/bootstrap.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "driver/control_file.hpp"
#include "driver/run.hpp"
#include "numeric/lapack.hpp"

namespace zelk::bootstrap {

namespace fs = std::filesystem;

namespace {

// These names are the contract between the steps: prepare() writes the first three, runReplicate()
// the last two. A renamed file is not found in directories prepared earlier.
constexpr const char* planFile = "plan.txt";
constexpr const char* keptFile = "kept.dat";
constexpr const char* mainFile = "main.txt";
constexpr const char* resultFile = "result.txt";
constexpr const char* replicateVotes = "votes.dat";

// The state moves on by a fixed odd step and each output is a scrambled copy of it, so any start
// value works, zero included. The arithmetic relies on unsigned 64-bit wraparound. The draws of
// all replicates follow from these exact constants and shifts; changing one makes stored results
// disagree with what drawReplicate() gives for the same seed.
class SplitMix64 {
  public:
    explicit SplitMix64(uint64_t state) : s_(state) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

  private:
    uint64_t s_;
};

// Binary mode keeps the bytes as they are, which the comparison in prepare() needs. An empty file
// gives an empty string: inserting nothing sets just the fail flag of s, which does not affect
// str().
std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw BootstrapError("zelk: cannot read " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A carriage return at the end of a line is dropped, so files with CRLF line ends read the same. A
// last line without a line end is still returned, and a final line end does not add an empty line.
std::vector<std::string> readLines(const fs::path& file) {
    std::istringstream in(readWhole(file));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Writes a file whole: to a temporary name first, then renamed over the old one, so
// that a failed write leaves the earlier file as it was.
void writeWhole(const fs::path& file, const std::string& text) {
    // The temporary name lies beside the target, so the rename stays within one directory and does
    // not have to copy data across file systems.
    const fs::path tmp = file.string() + ".tmp";
    {
        // The inner block closes the stream before the rename. Text may sit in the buffer until
        // then, so the flush comes before the second test; otherwise a full disk could go
        // unnoticed and a cut file would replace the good one.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw BootstrapError("zelk: cannot create " + tmp.string());
        out << text;
        out.flush();
        if (!out) throw BootstrapError("zelk: cannot write " + tmp.string());
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    if (ec) throw BootstrapError("zelk: cannot rename " + tmp.string() + ": " + ec.message());
}

// A directory that already exists is no error, which is why the error code is tested and not the
// returned bool, which is false in that case.
void makeDirs(const fs::path& d) {
    std::error_code ec;
    fs::create_directories(d, ec);
    if (ec)
        throw BootstrapError("zelk: cannot create directory " + d.string() + ": " + ec.message());
}

// Removes blanks and tabs at the right end only; blanks at the left or inside, as in names, stay.
std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// A float written so that reading it back gives the same float.
std::string exact(float v) {
    // Nine significant digits are enough to tell any two single-precision values apart, so
    // coordinates pass through main.txt and result.txt unchanged.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// NaN and infinities become NA. A small negative value that rounds to nothing would print a minus
// sign: -0.0000001 gives "-0.000000", and the sign is cut off. The two strings cover six and four
// decimals; the ranks printed with one or two decimals are at least 1 and their errors are not
// negative, so they need no such case.
std::string fixed(double v, int decimals = 6) {
    if (!std::isfinite(v)) return "NA";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (std::strcmp(buf, "-0.000000") == 0 || std::strcmp(buf, "-0.0000") == 0) {
        return std::string(buf + 1);
    }
    return buf;
}

// Quotes a field only if it holds a comma, a quote or a line end, and doubles the quotes inside:
// a"b becomes "a""b".
std::string csvText(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// Accepts text only if strtoll uses it up to its end: "12x" stops at the x and is refused. Empty
// text needs its own test, since there the end pointer already stands on the terminating zero.
// errno is cleared first because strtoll sets it for a number out of range but does not reset it
// on success.
int64_t parseInteger(const std::string& text, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0) {
        throw BootstrapError("zelk: " + what + " must be a whole number, not '" + text + "'");
    }
    return v;
}

// The bootstrap seed and the number of replicates, as kept in plan.txt; a replicate's draws follow
// from this seed and its own number.
struct Plan {
    int64_t seed = 0, replicates = 0;
};

// Folder 0 holds the repeated main run; folders 1 to B hold the replicates.
fs::path replicatesDir(const fs::path& dir) {
    return dir / "replicates";
}
fs::path replicateDir(const fs::path& dir, int64_t b) {
    return replicatesDir(dir) / std::to_string(b);
}

// Both keys must occur, so a plan cut short is refused rather than read with a zero in it. Lines
// with other keys are passed over, and a key without a value fails in parseInteger().
Plan readPlan(const fs::path& dir) {
    const fs::path file = replicatesDir(dir) / planFile;
    if (!fs::exists(file)) {
        throw BootstrapError("zelk: " + file.string() +
                             " not found: start with zelk bootstrap DIR --replicates B");
    }
    Plan p;
    bool seedSeen = false, countSeen = false;
    for (const std::string& line : readLines(file)) {
        std::istringstream in(line);
        std::string key, value;
        in >> key >> value;
        if (key == "seed") p.seed = parseInteger(value, file.string() + " seed"), seedSeen = true;
        if (key == "replicates") {
            p.replicates = parseInteger(value, file.string() + " replicates");
            countSeen = true;
        }
    }
    if (!seedSeen || !countSeen) throw BootstrapError("zelk: " + file.string() + " is incomplete");
    return p;
}

// The seed of a finished run, from its " RANDOM NUMBER SEED" line.
int64_t mainSeed(const fs::path& dir) {
    const fs::path file = dir / "ZELK21.DAT";
    if (!fs::exists(file)) {
        throw BootstrapError("zelk: " + dir.string() +
                             " holds no finished run (ZELK21.DAT not found)");
    }
    int number = 0;
    for (const std::string& line : readLines(file)) {
        ++number;
        const std::string label = " RANDOM NUMBER SEED";
        if (line.compare(0, label.size(), label) == 0) {
            std::string digits = line.substr(label.size());
            // If nothing but blanks follows the label, find_first_not_of() gives npos, erase()
            // clears the string and parseInteger() refuses it with the line number in the message.
            digits.erase(0, digits.find_first_not_of(' '));
            return parseInteger(trimRight(digits),
                                file.string() + " line " + std::to_string(number) + " seed");
        }
    }
    throw BootstrapError("zelk: " + file.string() + " has no RANDOM NUMBER SEED line");
}

// Returns at least five lines, so callers may index 0 to 4 without a test of their own.
std::vector<std::string> controlLines(const fs::path& dir) {
    const fs::path file = dir / controlFileName;
    if (!fs::exists(file)) throw BootstrapError("zelk: " + file.string() + " not found");
    std::vector<std::string> lines = readLines(file);
    if (lines.size() < 5) {
        throw BootstrapError("zelk: " + file.string() + " has " + std::to_string(lines.size()) +
                             " lines; a control file has 5");
    }
    return lines;
}

// Results-file records after the header line (which carries the date and time).
std::string resultsBody(const fs::path& file) {
    const std::string all = readWhole(file);
    const size_t eol = all.find('\n');
    // With no line end there are no records after the header, so the body is empty.
    return eol == std::string::npos ? std::string() : all.substr(eol + 1);
}

void writeMain(const fs::path& folder, const RunCapture& c) {
    std::string kept, main;
    kept.reserve(static_cast<size_t>(c.nLegislators) * (c.idChars + c.nRollCalls + 1));
    for (int i = 0; i < c.nLegislators; ++i) {
        kept.append(c.identifiers.data() + static_cast<ptrdiff_t>(i) * c.idChars,
                    static_cast<size_t>(c.idChars));
        for (int j = 0; j < c.nRollCalls; ++j) {
            // The code must lie between 0 and 9 to come out as one digit; runReplicate() reads the
            // record by position and describes these columns as I1.
            kept += static_cast<char>('0' + c.votes[static_cast<size_t>(i) * c.nRollCalls + j]);
        }
        kept += '\n';
    }
    main += "legislators " + std::to_string(c.nLegislators) + "\n";
    main += "rollcalls " + std::to_string(c.nRollCalls) + "\n";
    main += "dims " + std::to_string(c.nDims) + "\n";
    main += "idchars " + std::to_string(c.idChars) + "\n";
    for (int j = 0; j < c.nRollCalls; ++j) {
        main += "R " + std::to_string(c.rollCallSource[static_cast<size_t>(j)]) + "\n";
    }
    for (int i = 0; i < c.nLegislators; ++i) {
        main += "L " + std::to_string(c.legislatorSource[static_cast<size_t>(i)]);
        for (int k = 0; k < c.nDims; ++k) {
            main.append(" ").append(exact(c.coords[static_cast<size_t>(i) * c.nDims + k]));
        }
        // The identifier comes last, behind a marker, because it may hold blanks and so cannot be
        // read as a separate word.
        main += " :";
        main.append(c.identifiers.data() + static_cast<ptrdiff_t>(i) * c.idChars,
                    static_cast<size_t>(c.idChars));
        main += "\n";
    }
    writeWhole(folder / keptFile, kept);
    writeWhole(folder / mainFile, main);
}

// Reads back what writeMain() stored. Row order in legislatorSource, coords and identifiers is the
// main order, the same as the record order in kept.dat; replicates refer to legislators by their
// place in it.
MainRun readMain(const fs::path& dir) {
    const fs::path file = replicateDir(dir, 0) / mainFile;
    if (!fs::exists(file)) {
        throw BootstrapError("zelk: " + file.string() +
                             " not found: start with zelk bootstrap DIR --replicates B");
    }
    MainRun m;
    int number = 0;
    for (const std::string& line : readLines(file)) {
        ++number;
        std::istringstream in(line);
        std::string key;
        in >> key;
        const std::string where = file.string() + " line " + std::to_string(number);
        auto bad = [&] { return BootstrapError("zelk: " + where + " cannot be read"); };
        if (key == "legislators") {
            in >> m.nLegislators;
        } else if (key == "rollcalls") {
            in >> m.nRollCalls;
        } else if (key == "dims") {
            in >> m.nDims;
        } else if (key == "idchars") {
            in >> m.idChars;
        } else if (key == "R") {
            int32_t s = 0;
            if (!(in >> s)) throw bad();
            m.rollCallSource.push_back(s);
        } else if (key == "L") {
            int32_t s = 0;
            if (!(in >> s)) throw bad();
            m.legislatorSource.push_back(s);
            // Takes as many numbers as the "dims" line gave, so that line must already have been
            // read.
            for (int k = 0; k < m.nDims; ++k) {
                float v = 0;
                if (!(in >> v)) throw bad();
                m.coords.push_back(v);
            }
            // Only numbers stand before the marker, so the first " :" in the line is the right one
            // even if the identifier contains the same two characters.
            const size_t colon = line.find(" :");
            if (colon == std::string::npos) throw bad();
            std::string id = line.substr(colon + 2);
            // Brings the identifier to exactly idChars characters, padding with blanks if the line
            // was shortened at its end.
            id.resize(static_cast<size_t>(m.idChars), ' ');
            m.identifiers.push_back(id);
        }
        // Catches a missing or unreadable number after the header keys. A blank line ends here
        // too, since reading its key already failed.
        if (in.fail()) throw bad();
    }
    // The counts at the top must match the lines that followed, so a file that lost lines is
    // refused before its sizes are used to index the arrays.
    if (m.nDims < 1 || static_cast<int>(m.legislatorSource.size()) != m.nLegislators ||
        static_cast<int>(m.rollCallSource.size()) != m.nRollCalls) {
        throw BootstrapError("zelk: " + file.string() + " is incomplete");
    }
    return m;
}

// Line ends at the close of the text are removed first: "a\nb\n" gives "b", not an empty string.
// Text without a line end is returned whole.
std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Reads a replicate's result.txt against the sizes of the main run: n legislators, r roll calls, d
// dimensions. The arrays are in main order, whatever part of the legislators the replicate kept.
// Keys not named here, such as "rollcalls", are passed over.
ReplicateResult readResult(const fs::path& dir, int64_t b, const Plan& plan, int n, int r, int d) {
    const fs::path file = replicateDir(dir, b) / resultFile;
    ReplicateResult res;
    res.replicate = b;
    res.present.assign(static_cast<size_t>(n), 0);
    // Absent legislators keep these zeros, which look like real coordinates; a value counts only
    // where present is 1.
    res.coords.assign(static_cast<size_t>(n) * d, 0.0f);
    int number = 0;
    // prepare() admits no negative seed, so a file without a "bootstrapseed" line cannot match the
    // plan.
    int64_t seedSeen = -1;
    for (const std::string& line : readLines(file)) {
        ++number;
        std::istringstream in(line);
        std::string key;
        in >> key;
        auto bad = [&] {
            return BootstrapError("zelk: " + file.string() + " line " + std::to_string(number) +
                                  " cannot be read");
        };
        if (key == "bootstrapseed") {
            in >> seedSeen;
        } else if (key == "runseed") {
            in >> res.runSeed;
        } else if (key == "status") {
            in >> res.status;
            res.ok = res.status == 0;
        } else if (key == "message") {
            // The text starts at position 8, after the seven letters of "message" and one blank.
            // It is cut from the line itself and not read by words, so blanks inside it survive.
            res.message = line.size() > 8 ? line.substr(8) : std::string();
            continue;
        } else if (key == "counts") {
            res.counts.assign(static_cast<size_t>(r), 0);
            for (int j = 0; j < r; ++j) {
                if (!(in >> res.counts[static_cast<size_t>(j)])) throw bad();
            }
        } else if (key == "L") {
            // Legislators are numbered from 1 in the file and from 0 in the arrays. The range test
            // guards the indexing below.
            int i = 0;
            if (!(in >> i) || i < 1 || i > n) throw bad();
            res.present[static_cast<size_t>(i - 1)] = 1;
            for (int k = 0; k < d; ++k) {
                if (!(in >> res.coords[static_cast<size_t>(i - 1) * d + k])) throw bad();
            }
        }
        if (in.fail()) throw bad();
    }
    // Folders of an earlier plan stay in place when prepare() is run again with another seed.
    // Their draws differ from those of the current plan, so they must not be mixed into its
    // tables.
    if (seedSeen != plan.seed) {
        throw BootstrapError("zelk: " + file.string() + " was made with bootstrap seed " +
                             std::to_string(seedSeen) + ", the plan has " +
                             std::to_string(plan.seed) + ": run zelk replicate DIR " +
                             std::to_string(b) + " again");
    }
    // The list stays empty if the "counts" line is absent, and collect() indexes it for each roll
    // call, for failed replicates as well.
    if (static_cast<int>(res.counts.size()) != r) {
        throw BootstrapError("zelk: " + file.string() + " has no draw counts");
    }
    return res;
}

// Ranks of the present values, 1-based among them, ties (equal values) sharing the
// mean of their places; absent legislators get NaN.
std::vector<double> ranksOf(const std::vector<float>& x, const std::vector<char>& present, int n) {
    // Holds the indices of the present legislators, later sorted by value, so that a rank can be
    // put back at the legislator's own place.
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
        if (present[static_cast<size_t>(i)]) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return x[static_cast<size_t>(a)] < x[static_cast<size_t>(b)];
    });
    std::vector<double> rank(static_cast<size_t>(n), std::nan(""));
    size_t k = 0;
    while (k < order.size()) {
        // Moves e to the last place that holds the same value as place k.
        size_t e = k;
        while (e + 1 < order.size() &&
               x[static_cast<size_t>(order[e + 1])] == x[static_cast<size_t>(order[k])])
            ++e;
        // Places count from 0, ranks from 1. For the sorted values 0.1, 0.5, 0.5, 0.9 the tie has
        // k = 1 and e = 2, so both get (1 + 2) / 2 + 1 = 2.5, and the outer two get 1 and 4.
        const double mean = (static_cast<double>(k) + static_cast<double>(e)) / 2.0 + 1.0;
        for (size_t m = k; m <= e; ++m) rank[static_cast<size_t>(order[m])] = mean;
        k = e + 1;
    }
    return rank;
}

// Wraps a string so that the shell takes it literally. A single quote cannot stand inside single
// quotes, so the quoting is closed, an escaped quote added and the quoting opened again: it's
// becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace

// The draws depend on the seed, the replicate number and the roll-call count alone, so a replicate
// can be repeated at any time and in any order. The seed fills the upper 32 bits of the start
// state and the replicate number the lower 32; within the limits prepare() sets, two different
// pairs cannot give the same state.
ReplicateDraw drawReplicate(int64_t seed, int64_t replicate, int rollCalls) {
    SplitMix64 g(static_cast<uint64_t>(seed) * 0x100000000ull + static_cast<uint64_t>(replicate));
    ReplicateDraw d;
    // Gives 1 to 2147483646. It is taken from the generator before the roll calls; changing that
    // order would change all the counts.
    d.runSeed = 1 + static_cast<int64_t>(g.next() % 2147483646ull);
    d.counts.assign(static_cast<size_t>(rollCalls), 0);
    for (int k = 0; k < rollCalls; ++k) {
        // The upper 64 bits of the 128-bit product scale the random number to 0 to rollCalls - 1.
        // With 4 roll calls, 2^63 times 4 is 2^65, and shifted down by 64 it gives index 2. The
        // largest 64-bit number gives 3, so the index stays in range. The counts add up to
        // rollCalls.
        const unsigned __int128 wide =
            static_cast<unsigned __int128>(g.next()) * static_cast<uint64_t>(rollCalls);
        ++d.counts[static_cast<size_t>(wide >> 64)];
    }
    return d;
}

// Turns x in place about the origin so that it matches main as well as possible: a change of sign
// in one dimension, an orthogonal Procrustes rotation in more. The legislators flagged in present
// decide the turn, but all rows are moved. No shift or scale is applied here.
void alignToMain(std::vector<float>& x, const std::vector<float>& main,
                 const std::vector<char>& present, int n, int dims) {
    if (dims == 1) {
        // Both sides are ranked over the same legislators, so their ranks have the same mean even
        // with ties, and one mean serves for both below.
        const std::vector<double> rb = ranksOf(x, present, n);
        const std::vector<double> rm = ranksOf(main, present, n);
        double mean = 0;
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (present[static_cast<size_t>(i)]) mean += rb[static_cast<size_t>(i)], ++m;
        // With nobody present there is nothing to compare, and the division below would be by
        // zero.
        if (m == 0) return;
        mean /= m;
        double agree = 0;
        for (int i = 0; i < n; ++i) {
            if (!present[static_cast<size_t>(i)]) continue;
            agree += (rb[static_cast<size_t>(i)] - mean) * (rm[static_cast<size_t>(i)] - mean);
        }
        // A negative sum means the two orders run against each other. For ranks 1, 2, 3 against 3,
        // 2, 1 the mean is 2 and the sum is -1 + 0 - 1 = -2, so x is flipped. A sum of zero leaves
        // x alone.
        if (agree < 0)
            for (float& v : x) v = -v;
        return;
    }
    const int d = dims;
    // The cross product x'main over the present legislators, stored by columns as LAPACK expects:
    // row k is a coordinate of x, column l one of main. The sums are kept in double to limit
    // rounding over many legislators.
    std::vector<double> cross(static_cast<size_t>(d) * d, 0.0);
    for (int i = 0; i < n; ++i) {
        if (!present[static_cast<size_t>(i)]) continue;
        for (int k = 0; k < d; ++k)
            for (int l = 0; l < d; ++l)
                cross[static_cast<size_t>(k) + static_cast<size_t>(l) * d] +=
                    static_cast<double>(x[static_cast<size_t>(i) * d + k]) *
                    main[static_cast<size_t>(i) * d + l];
    }
    // sgesvd works in single precision and overwrites its input matrix, so it gets a copy.
    std::vector<float> a(cross.begin(), cross.end()), s(static_cast<size_t>(d)),
        u(static_cast<size_t>(d) * d), vt(static_cast<size_t>(d) * d);
    // 5d is the least workspace sgesvd accepts for a d by d matrix; more lets it work in blocks.
    // For d = 2 this gives 10 * 4 + 64 = 104.
    int lwork = std::max(5 * d, 1) * 4 + 64;
    std::vector<float> work(static_cast<size_t>(lwork));
    int info = 0;
    // "A" asks for all of U and all of V', and vt comes back already transposed. The two trailing
    // ones are the lengths of the character arguments, which Fortran takes as extra parameters at
    // the end.
    sgesvd_("A", "A", &d, &d, a.data(), &d, s.data(), u.data(), &d, vt.data(), &d, work.data(),
            &lwork, &info, 1, 1);
    if (info != 0) throw BootstrapError("zelk: the SVD of the alignment did not converge");
    // R = U V' (column-major), then x <- x R.
    std::vector<double> rot(static_cast<size_t>(d) * d, 0.0);
    // The determinant is not forced to +1, so R may be a reflection. That is wanted, since a
    // mirrored configuration fits the votes equally well.
    for (int k = 0; k < d; ++k)
        for (int l = 0; l < d; ++l) {
            double t = 0;
            for (int m = 0; m < d; ++m)
                t += static_cast<double>(u[static_cast<size_t>(k + m * d)]) *
                     vt[static_cast<size_t>(m + l * d)];
            rot[static_cast<size_t>(k + l * d)] = t;
        }
    // Each new coordinate needs all the old ones of its row, so the row is finished here before x
    // is overwritten.
    std::vector<double> row(static_cast<size_t>(d));
    for (int i = 0; i < n; ++i) {
        for (int l = 0; l < d; ++l) {
            double t = 0;
            for (int k = 0; k < d; ++k)
                t += static_cast<double>(x[static_cast<size_t>(i) * d + k]) *
                     rot[static_cast<size_t>(k + l * d)];
            row[static_cast<size_t>(l)] = t;
        }
        for (int l = 0; l < d; ++l) x[static_cast<size_t>(i) * d + l] = static_cast<float>(row[l]);
    }
}

// Interpolates linearly between neighbours. It needs ascending values and p from 0 to 1. For 10,
// 20, 30, 40, 50 and p = 0.975 the position is 0.975 * 4 = 3.9, which gives 40 + 0.9 * 10 = 49. An
// empty list gives NaN, which the tables show as NA.
double quantileSorted(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return std::nan("");
    const double pos = p * static_cast<double>(sorted.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(pos));
    // At the last value there is no upper neighbour, so it serves as its own; a single value is
    // returned for any p.
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    const double f = pos - static_cast<double>(lo);
    return sorted[lo] + f * (sorted[hi] - sorted[lo]);
}

// Makes the directory ready for replicates. The main run is repeated because its configuration and
// kept votes are taken from memory through RunCapture, and they count only if the repeat equals
// the finished run. The plan is written last, so a first call that fails leaves none for
// readPlan() to find.
void prepare(const fs::path& dir, int64_t replicates, const int64_t* seed, std::ostream& out) {
    if (!fs::is_directory(dir))
        throw BootstrapError("zelk: " + dir.string() + " is not a directory");
    // The upper limit keeps replicate numbers within the 32 bits that drawReplicate() sets aside
    // for them.
    if (replicates < 1 || replicates > 2147483646) {
        throw BootstrapError("zelk: --replicates must be between 1 and 2147483646");
    }
    const int64_t runSeed = mainSeed(dir);
    // A null seed means that none was given; the bootstrap then takes the main run's seed.
    const int64_t bootSeed = seed ? *seed : runSeed;
    if (bootSeed < 0 || bootSeed > 2147483647) {
        throw BootstrapError("zelk: --seed must be between 0 and 2147483647");
    }
    std::vector<std::string> lines = controlLines(dir);
    // The name is taken from the first 64 columns of the line, without the blanks that pad it.
    const std::string voteName =
        trimRight(lines[0].substr(0, std::min<size_t>(64, lines[0].size())));
    const fs::path voteFile = dir / voteName;
    if (!fs::exists(voteFile)) {
        throw BootstrapError("zelk: vote file " + voteFile.string() + " (line 1 of " +
                             (dir / controlFileName).string() + ") not found");
    }
    const fs::path zero = replicateDir(dir, 0);
    makeDirs(zero);
    // The name may contain directories. The copy drops them, so it lies directly in folder 0, and
    // the control file written there names it without a path.
    const std::string localName = fs::path(voteName).filename().string();
    {
        std::error_code ec;
        fs::copy_file(voteFile, zero / localName, fs::copy_options::overwrite_existing, ec);
        if (ec)
            throw BootstrapError("zelk: cannot copy " + voteFile.string() + ": " + ec.message());
    }
    std::string control = localName + "\n";
    for (size_t k = 1; k < lines.size(); ++k) control += lines[k] + "\n";
    writeWhole(zero / controlFileName, control);

    RunCapture capture;
    std::ostringstream console, errors;
    RunOptions o;
    o.workDir = zero;
    // The finished run's own seed, not the bootstrap seed: with another one the comparison below
    // could not be expected to hold.
    o.seed = runSeed;
    o.console = &console;
    o.errors = &errors;
    o.capture = &capture;
    const int status = runZelk(o);
    // Saved before the status is looked at, so the output of a failed run is there to read.
    writeWhole(zero / "console.txt", console.str());
    if (status != 0) {
        throw BootstrapError("zelk: the main run did not run again in " + zero.string() + ": " +
                             lastLine(errors.str()));
    }
    // Compares everything after the header byte for byte. A difference means that the control
    // file, the votes or the seed changed since the run, and replicates would then be aligned to a
    // configuration other than the one the user has.
    if (!fs::exists(dir / "ZELK25.DAT") ||
        resultsBody(dir / "ZELK25.DAT") != resultsBody(zero / "ZELK25.DAT")) {
        throw BootstrapError("zelk: the run in " + dir.string() +
                             " is not the one its control file, "
                             "vote file and seed " +
                             std::to_string(runSeed) + " give (ZELK25.DAT differs from " +
                             (zero / "ZELK25.DAT").string() + "); run it again first");
    }
    writeMain(zero, capture);
    // The Slurm script sends its output here. Slurm does not create missing directories for output
    // files, so this one must exist before submission.
    makeDirs(replicatesDir(dir) / "logs");
    writeWhole(replicatesDir(dir) / planFile, "seed " + std::to_string(bootSeed) + "\nreplicates " +
                                                  std::to_string(replicates) + "\n");
    out << "zelk bootstrap: main run (seed " << runSeed << ") checked; " << capture.nLegislators
        << " legislators, " << capture.nRollCalls << " roll calls, " << capture.nDims
        << (capture.nDims == 1 ? " dimension" : " dimensions") << "; bootstrap seed " << bootSeed
        << ", " << replicates << " replicates\n";
}

// Runs one replicate and writes within its own folder alone, so different replicates can run at
// the same time. An estimate that fails is still a result: it is recorded in result.txt and
// returned with ok false. Exceptions are for a plan, main run or directory that cannot be used.
ReplicateResult runReplicate(const fs::path& dir, int64_t b) {
    const Plan plan = readPlan(dir);
    if (b < 1 || b > plan.replicates) {
        throw BootstrapError("zelk: replicate " + std::to_string(b) + " is not in the plan (1 to " +
                             std::to_string(plan.replicates) + ")");
    }
    const MainRun main = readMain(dir);
    const std::vector<std::string> lines = controlLines(dir);
    const int n = main.nLegislators, r = main.nRollCalls, d = main.nDims;
    const std::vector<std::string> kept = readLines(replicateDir(dir, 0) / keptFile);
    if (static_cast<int>(kept.size()) != n) {
        throw BootstrapError("zelk: " + (replicateDir(dir, 0) / keptFile).string() +
                             " does not hold the " + std::to_string(n) + " kept legislators");
    }
    // Derived anew from the plan's seed and b, so nothing about the draw has to be handed over by
    // whoever starts this replicate.
    const ReplicateDraw draw = drawReplicate(plan.seed, b, r);

    const fs::path folder = replicateDir(dir, b);
    std::error_code ec;
    // Clears an earlier attempt, so that an old result.txt cannot pass for this one if the run is
    // stopped halfway. The error code is not looked at; makeDirs() reports a folder that cannot be
    // made.
    fs::remove_all(folder, ec);
    makeDirs(folder);

    // Vote file: the kept legislators in the main order, each drawn roll call as often
    // as it was drawn, in the main order of the roll calls.
    std::string votes;
    // The counts add up to r, so each new record is as long as the one it comes from.
    votes.reserve(static_cast<size_t>(n) * (main.idChars + r + 1));
    for (int i = 0; i < n; ++i) {
        const std::string& line = kept[static_cast<size_t>(i)];
        // The votes are picked by position, so a record of another length would assign them to the
        // wrong roll calls.
        if (static_cast<int>(line.size()) != main.idChars + r) {
            throw BootstrapError("zelk: " + (replicateDir(dir, 0) / keptFile).string() + " line " +
                                 std::to_string(i + 1) + " has the wrong length");
        }
        votes.append(line, 0, static_cast<size_t>(main.idChars));
        // A count of 0 leaves the roll call out and 2 writes its column twice: votes 1, 6, 9 with
        // counts 2, 0, 1 become 1, 1, 9. The same counts apply to each legislator, so the columns
        // stay whole roll calls.
        for (int j = 0; j < r; ++j)
            votes.append(static_cast<size_t>(draw.counts[static_cast<size_t>(j)]),
                         line[static_cast<size_t>(main.idChars + j)]);
        votes += '\n';
    }
    writeWhole(folder / replicateVotes, votes);
    // Control file: the main run's lines, with the vote file, the roll-call count
    // (line 3, columns 6 to 10) and the vote record format made for this file.
    std::string line3 = lines[2];
    // The line may end before column 10; replace() needs the columns to exist.
    if (line3.size() < 10) line3.resize(10, ' ');
    char count[8];
    // Right-aligned in five columns, 435 becomes two blanks and 435. The field has room for counts
    // up to 99999.
    std::snprintf(count, sizeof count, "%5d", r);
    line3.replace(5, 5, count);
    // Describes the record just written: 36 identifier characters and 500 roll calls give
    // (36A1,500I1). Without identifiers the A1 part is left out, as a repeat count of 0 is not
    // valid in a Fortran format.
    std::string format = "(";
    if (main.idChars > 0) format += std::to_string(main.idChars) + "A1,";
    format += std::to_string(r) + "I1)";
    writeWhole(folder / controlFileName, std::string(replicateVotes) + "\n" + lines[1] + "\n" +
                                             line3 + "\n" + format + "\n" + lines[4] + "\n");

    RunCapture capture;
    std::ostringstream console, errors;
    RunOptions o;
    o.workDir = folder;
    o.seed = draw.runSeed;
    o.threads = 1;  // replicates run side by side, one thread each
    o.console = &console;
    o.errors = &errors;
    o.capture = &capture;
    const int status = runZelk(o);

    ReplicateResult res;
    res.replicate = b;
    res.runSeed = draw.runSeed;
    res.status = status;
    res.ok = status == 0;
    res.counts = draw.counts;
    // Legislators the replicate does not return keep flag 0 and are left out of its "L" lines and
    // of the summaries.
    res.present.assign(static_cast<size_t>(n), 0);
    res.coords.assign(static_cast<size_t>(n) * d, 0.0f);
    if (!res.ok) {
        res.message = lastLine(errors.str());
        // Without any error text the status number stands in, so the tables still show a reason.
        if (res.message.empty()) res.message = "exit status " + std::to_string(status);
        // result.txt is read line by line, so the message has to stay on one line.
        for (char& c : res.message)
            if (c == '\n' || c == '\r') c = ' ';
    } else {
        // A replicate may drop legislators, so its row i is not the main row i. legislatorSource
        // gives the record number in the vote file, counted from 1, and that file is in main
        // order: source 7 is main index 6.
        for (int i = 0; i < capture.nLegislators; ++i) {
            const int k = capture.legislatorSource[static_cast<size_t>(i)] - 1;
            res.present[static_cast<size_t>(k)] = 1;
            for (int m = 0; m < d; ++m)
                res.coords[static_cast<size_t>(k) * d + m] =
                    capture.coords[static_cast<size_t>(i) * d + m];
        }
    }
    // The keys must match what readResult() looks for. The "counts" line is written for a failed
    // run as well, because readResult() insists on it and collect() counts those draws too.
    std::string text = "replicate " + std::to_string(b) + "\nbootstrapseed " +
                       std::to_string(plan.seed) + "\nrunseed " + std::to_string(draw.runSeed) +
                       "\nstatus " + std::to_string(status) + "\nmessage " + res.message +
                       "\nlegislators " + std::to_string(res.ok ? capture.nLegislators : 0) +
                       "\nrollcalls " + std::to_string(res.ok ? capture.nRollCalls : 0) +
                       "\ncounts";
    for (int c : draw.counts) text += " " + std::to_string(c);
    text += "\n";
    for (int i = 0; i < n; ++i) {
        if (!res.present[static_cast<size_t>(i)]) continue;
        text += "L " + std::to_string(i + 1);
        for (int m = 0; m < d; ++m)
            text.append(" ").append(exact(res.coords[static_cast<size_t>(i) * d + m]));
        text += "\n";
    }
    writeWhole(folder / "console.txt", console.str());
    // Written last and put in place by a rename, so once collect() sees this file the replicate is
    // complete.
    writeWhole(folder / resultFile, text);
    return res;
}

// Shares the replicates among worker threads, each taking the next free number, so slow replicates
// do not hold up the others. A failed estimate does not stop the rest, but an exception does and
// is thrown again after all workers have ended.
void runReplicates(const fs::path& dir, int threads, std::ostream& out) {
    const Plan plan = readPlan(dir);
    // hardware_concurrency() may return 0 when the number of cores is unknown; at least one worker
    // is needed.
    unsigned workers = threads > 0 ? static_cast<unsigned>(threads)
                                   : std::max(1u, std::thread::hardware_concurrency());
    workers =
        static_cast<unsigned>(std::min<int64_t>(static_cast<int64_t>(workers), plan.replicates));
    // fetch_add() hands out each number once, so no two workers write to the same folder.
    std::atomic<int64_t> next{1};
    std::mutex lock;
    std::string firstError;
    int64_t failed = 0;
    {
        // The jthreads join when this block ends. After it no worker is left, so firstError can be
        // read without the lock and the captured references do not outlive their variables.
        std::vector<std::jthread> pool;
        for (unsigned w = 0; w < workers; ++w) {
            pool.emplace_back([&] {
                for (;;) {
                    const int64_t b = next.fetch_add(1);
                    if (b > plan.replicates) return;
                    try {
                        if (!runReplicate(dir, b).ok) {
                            std::lock_guard<std::mutex> g(lock);
                            ++failed;
                        }
                    } catch (const std::exception& e) {
                        // An exception must not leave a thread function, as that would end the
                        // program. The first message is kept, and the counter is moved past the
                        // last replicate so that the other workers stop after the one they are on.
                        std::lock_guard<std::mutex> g(lock);
                        if (firstError.empty()) firstError = e.what();
                        next.store(plan.replicates + 1);
                        return;
                    }
                }
            });
        }
    }
    if (!firstError.empty()) throw BootstrapError(firstError);
    out << "zelk bootstrap: " << plan.replicates << " replicates run on " << workers
        << (workers == 1 ? " thread" : " threads") << "\n";
}

// Builds the four tables from the result files and returns the number of failed replicates. It can
// be repeated, since it reads the replicate folders without changing them.
int collect(const fs::path& dir, std::ostream& out) {
    const Plan plan = readPlan(dir);
    const MainRun main = readMain(dir);
    const int n = main.nLegislators, r = main.nRollCalls, d = main.nDims;
    // Failed replicates have a result file too; those listed here have not finished or were never
    // started. The message names at most 20 of them.
    std::vector<int64_t> missing;
    for (int64_t b = 1; b <= plan.replicates; ++b)
        if (!fs::exists(replicateDir(dir, b) / resultFile)) missing.push_back(b);
    if (!missing.empty()) {
        std::string list;
        for (size_t k = 0; k < missing.size() && k < 20; ++k)
            list += (k ? " " : "") + std::to_string(missing[k]);
        if (missing.size() > 20) list += " ...";
        throw BootstrapError("zelk: " + std::to_string(missing.size()) + " of " +
                             std::to_string(plan.replicates) + " replicates have no result yet (" +
                             list + "): run zelk replicate DIR b for each");
    }

    std::vector<double> mainRank;
    // Nobody is absent from the main run, so all flags are 1. Ranks are made in one dimension
    // only, where the legislators have an order.
    if (d == 1) mainRank = ranksOf(main.coords, std::vector<char>(static_cast<size_t>(n), 1), n);
    // Per legislator and coordinate (and rank in one dimension): the aligned values.
    const int columns = d + (d == 1 ? 1 : 0);
    // One list per legislator and column, at i * columns + c. In one dimension columns is 2, so
    // the legislator with i = 2 has coordinates in list 4 and ranks in list 5. Legislators can be
    // absent from some replicates, so the lists differ in length.
    std::vector<std::vector<double>> values(static_cast<size_t>(n) * columns);
    // In how many replicates each roll call was drawn at least once, not how often in all.
    std::vector<int64_t> drawn(static_cast<size_t>(r), 0);
    std::string longTable = "replicate,legislator";
    for (int k = 1; k <= d; ++k) longTable += ",coord" + std::to_string(k);
    if (d == 1) longTable += ",rank";
    longTable += "\n";
    std::string replicateTable = "replicate,run_seed,status,legislators,message\n";
    int failed = 0;
    for (int64_t b = 1; b <= plan.replicates; ++b) {
        ReplicateResult res = readResult(dir, b, plan, n, r, d);
        // Done before the failed replicates are skipped: the share in the roll-call table is taken
        // over all planned replicates.
        for (int j = 0; j < r; ++j)
            if (res.counts[static_cast<size_t>(j)] > 0) ++drawn[static_cast<size_t>(j)];
        const int present =
            static_cast<int>(std::count(res.present.begin(), res.present.end(), char(1)));
        replicateTable += std::to_string(b) + "," + std::to_string(res.runSeed) + "," +
                          (res.ok ? "ok" : "failed") + "," + std::to_string(present) + "," +
                          csvText(res.message) + "\n";
        if (!res.ok) {
            ++failed;
            continue;
        }
        alignToMain(res.coords, main.coords, res.present, n, d);
        std::vector<double> rank;
        // Ranks come after the alignment, since a change of sign there reverses the order.
        if (d == 1) rank = ranksOf(res.coords, res.present, n);
        for (int i = 0; i < n; ++i) {
            if (!res.present[static_cast<size_t>(i)]) continue;
            longTable += std::to_string(b) + "," + std::to_string(i + 1);
            for (int k = 0; k < d; ++k) {
                const double v = res.coords[static_cast<size_t>(i) * d + k];
                values[static_cast<size_t>(i) * columns + k].push_back(v);
                longTable.append(",").append(fixed(v));
            }
            if (d == 1) {
                values[static_cast<size_t>(i) * columns + 1].push_back(
                    rank[static_cast<size_t>(i)]);
                longTable += "," + fixed(rank[static_cast<size_t>(i)], 1);
            }
            longTable += "\n";
        }
    }

    // The column order here must match the order in which the loop below writes its four numbers.
    std::string legTable = "legislator,identifier,replicates";
    for (int k = 1; k <= d; ++k) {
        const std::string c = std::to_string(k);
        legTable += ",coord" + c + ",se" + c + ",p025_" + c + ",p975_" + c;
    }
    if (d == 1) legTable += ",rank,rank_se,rank_p025,rank_p975";
    legTable += "\n";
    for (int i = 0; i < n; ++i) {
        // The third field is the number of replicates that placed this legislator, so a reader can
        // see how many values the errors and quantiles rest on.
        legTable += std::to_string(i + 1) + "," +
                    csvText(trimRight(main.identifiers[static_cast<size_t>(i)])) + "," +
                    std::to_string(values[static_cast<size_t>(i) * columns].size());
        for (int c = 0; c < columns; ++c) {
            // A copy, since it is sorted below. The centre in the table is the main run's own
            // value, not the mean of the replicates.
            std::vector<double> v = values[static_cast<size_t>(i) * columns + c];
            const double centre =
                c < d ? static_cast<double>(main.coords[static_cast<size_t>(i) * d + c])
                      : mainRank[static_cast<size_t>(i)];
            // The sample standard deviation of the replicate values about their own mean. For 1,
            // 2, 3 the mean is 2 and the squares add to 2, so it is sqrt(2 / 2) = 1. With fewer
            // than two values it stays NaN and prints as NA.
            double se = std::nan("");
            if (v.size() >= 2) {
                double mean = 0;
                for (double x : v) mean += x;
                mean /= static_cast<double>(v.size());
                double ss = 0;
                for (double x : v) ss += (x - mean) * (x - mean);
                se = std::sqrt(ss / static_cast<double>(v.size() - 1));
            }
            // quantileSorted() relies on this order.
            std::sort(v.begin(), v.end());
            const int dec = c < d ? 6 : 2;
            for (const double x : {centre, se, quantileSorted(v, 0.025), quantileSorted(v, 0.975)})
                legTable.append(",").append(fixed(x, dec));
        }
        legTable += "\n";
    }

    std::string rcTable = "rollcall,column,drawn_share\n";
    for (int j = 0; j < r; ++j) {
        rcTable += std::to_string(j + 1) + "," +
                   std::to_string(main.rollCallSource[static_cast<size_t>(j)]) + "," +
                   fixed(static_cast<double>(drawn[static_cast<size_t>(j)]) /
                             static_cast<double>(plan.replicates),
                         4) +
                   "\n";
    }
    // The tables are written only after all results have been read, so an unreadable result.txt
    // leaves earlier tables as they were.
    writeWhole(dir / "bootstrap.csv", longTable);
    writeWhole(dir / "bootstrap-legislators.csv", legTable);
    writeWhole(dir / "bootstrap-rollcalls.csv", rcTable);
    writeWhole(dir / "bootstrap-replicates.csv", replicateTable);
    out << "zelk bootstrap: " << plan.replicates << " replicates, " << failed
        << " failed (bootstrap seed " << plan.seed
        << "); tables bootstrap.csv, bootstrap-legislators.csv, bootstrap-rollcalls.csv, "
           "bootstrap-replicates.csv in "
        << dir.string() << "\n";
    if (failed > 0) {
        out << "zelk bootstrap: the failed replicates and their messages are in "
               "bootstrap-replicates.csv\n";
    }
    return failed;
}

namespace {

// The limits and defaults given here are enforced in bootstrapCommand(), runBootstrap() and
// prepare(); a change there needs one here.
constexpr const char* bootstrapHelp =
    "usage: zelk bootstrap DIR --replicates B [--seed S] [--threads N] [--plan slurm|parallel]\n"
    "       zelk bootstrap DIR --collect\n"
    "\n"
    "Nonparametric bootstrap over the roll calls of the finished run in DIR: replicate b\n"
    "draws the kept roll calls with replacement (as many as were kept) and runs the same\n"
    "estimate with the same settings; its draws and run seed come from S and b alone.\n"
    "Replicates are aligned to the main configuration (sign in one dimension, orthogonal\n"
    "Procrustes rotation in more) and summarised.\n"
    "\n"
    "  --replicates B   number of replicates (required unless --collect)\n"
    "  --seed S         bootstrap seed, 0 to 2147483647 (default: the main run's seed)\n"
    "  --threads N      replicates run at once (default: all cores)\n"
    "  --plan slurm     write DIR/bootstrap.sbatch for sbatch --array instead of running\n"
    "  --plan parallel  write DIR/bootstrap.jobs, one zelk replicate line per task, for\n"
    "                   GNU parallel\n"
    "  --collect        make the tables from DIR/replicates/ once every task has run\n"
    "\n"
    "Writes DIR/replicates/ and the tables bootstrap.csv, bootstrap-legislators.csv,\n"
    "bootstrap-rollcalls.csv and bootstrap-replicates.csv in DIR.\n";

constexpr const char* replicateHelp =
    "usage: zelk replicate DIR b\n"
    "\n"
    "Runs replicate b of the bootstrap planned in DIR (zelk bootstrap DIR --replicates B\n"
    "--plan ...) and writes only DIR/replicates/b/.\n";

// Moves k on to the value, so the caller's loop goes on with the argument after it. After that
// step args[k - 1] is the option's name, which the error message uses.
int64_t optionValue(const std::vector<std::string>& args, size_t& k) {
    if (k + 1 >= args.size()) throw BootstrapError("zelk bootstrap: " + args[k] + " needs a value");
    ++k;
    return parseInteger(args[k], "zelk bootstrap " + args[k - 1]);
}

}  // namespace

// Makes the path absolute, so the job files work from any working directory. A trailing slash
// leaves an empty last part after normalising, so runs/a/ is cut back to its parent, runs/a.
fs::path directoryPath(const std::string& arg) {
    fs::path p = fs::absolute(arg).lexically_normal();
    if (p.filename().empty() && p.has_parent_path()) p = p.parent_path();
    return p;
}

// On Linux the link /proc/self/exe gives the running program's full path however it was started.
// Where it cannot be read, argv0 is taken relative to the working directory.
std::string programPath(const char* argv0) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.string();
    return fs::absolute(argv0).string();
}

// Turns the arguments into a request and runs it. Errors of any step end as one line on err and
// status 1; failed replicates alone still give 0.
int bootstrapCommand(const std::vector<std::string>& args, const std::string& program,
                     std::ostream& out, std::ostream& err) {
    try {
        BootstrapRequest q;
        std::string dirArg;
        for (size_t k = 0; k < args.size(); ++k) {
            const std::string& a = args[k];
            if (a == "--help" || a == "-h") {
                out << bootstrapHelp;
                return 0;
            } else if (a == "--replicates") {
                q.replicates = optionValue(args, k);
            } else if (a == "--seed") {
                q.seed = optionValue(args, k);
                q.haveSeed = true;
            } else if (a == "--threads") {
                const int64_t t = optionValue(args, k);
                // 0 is allowed and has runReplicates() use all cores.
                if (t < 0 || t > 4096)
                    throw BootstrapError("zelk bootstrap: --threads must be between 0 and 4096");
                q.threads = static_cast<int>(t);
            } else if (a == "--plan") {
                if (k + 1 >= args.size())
                    throw BootstrapError("zelk bootstrap: --plan needs slurm or parallel");
                q.plan = args[++k];
            } else if (a == "--collect") {
                q.collectOnly = true;
            } else if (!a.empty() && a[0] == '-') {
                // Anything that starts with a dash counts as an option, so a directory with such a
                // name has to be given as ./-name.
                throw BootstrapError("zelk bootstrap: unknown option " + a + " (see --help)");
            } else if (dirArg.empty()) {
                dirArg = a;
            } else {
                throw BootstrapError("zelk bootstrap: one directory only (" + dirArg + ", " + a +
                                     ")");
            }
        }
        if (dirArg.empty()) throw BootstrapError("zelk bootstrap: DIR is missing (see --help)");
        q.dir = directoryPath(dirArg);
        runBootstrap(q, program, out);
        return 0;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

// Checks the request first, so a wrong combination of options is refused before any file is
// written.
void runBootstrap(const BootstrapRequest& q, const std::string& program, std::ostream& out) {
    const fs::path& dir = q.dir;
    if (!q.plan.empty() && q.plan != "slurm" && q.plan != "parallel")
        throw BootstrapError("zelk bootstrap: --plan takes slurm or parallel, not '" + q.plan +
                             "'");
    if (q.collectOnly) {
        // A negative number of replicates stands for an option that was not given.
        if (q.replicates >= 0 || !q.plan.empty() || q.haveSeed)
            throw BootstrapError("zelk bootstrap: --collect takes no other option");
        collect(dir, out);
        return;
    }
    if (q.replicates < 0) throw BootstrapError("zelk bootstrap: --replicates B is missing");
    const int64_t replicates = q.replicates;
    // Needed for the job files as well: the tasks started later find the plan, the kept votes and
    // the main configuration on disk.
    prepare(dir, replicates, q.haveSeed ? &q.seed : nullptr, out);
    if (q.plan.empty()) {
        runReplicates(dir, q.threads, out);
        collect(dir, out);
        return;
    }
    // Both paths go into shell command lines, where blanks or quotes in them would otherwise split
    // the arguments.
    const std::string self = shellQuote(program), where = shellQuote(dir.string());
    if (q.plan == "slurm") {
        const fs::path script = dir / "bootstrap.sbatch";
        // The array runs from 1 to B, so a task's index is its replicate number. Slurm puts the
        // array job's number for %A and the task index for %a, which gives each task its own log.
        // exec replaces the shell, so the task ends with the exit status of zelk itself.
        writeWhole(script,
                   "#!/bin/bash\n"
                   "# zelk bootstrap: one array task per replicate. Submit with\n"
                   "#   sbatch " +
                       script.string() +
                       "\n"
                       "# and, once every task has ended,\n"
                       "#   zelk bootstrap " +
                       dir.string() +
                       " --collect\n"
                       "#SBATCH --job-name=zelk-bootstrap\n"
                       "#SBATCH --array=1-" +
                       std::to_string(replicates) +
                       "\n"
                       "#SBATCH --ntasks=1\n"
                       "#SBATCH --cpus-per-task=1\n"
                       "#SBATCH --output=" +
                       (replicatesDir(dir) / "logs").string() +
                       "/slurm-%A_%a.out\n"
                       "exec " +
                       self + " replicate " + where + " \"$SLURM_ARRAY_TASK_ID\"\n");
        fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec,
                        fs::perm_options::add);
        out << "zelk bootstrap: wrote " << script.string() << "\n  sbatch " << script.string()
            << "\n  zelk bootstrap " << dir.string() << " --collect\n";
    } else {
        const fs::path jobs = dir / "bootstrap.jobs";
        std::string text;
        // One complete command per line and per replicate; the lines depend on nothing but the
        // prepared files and may run in any order.
        for (int64_t b = 1; b <= replicates; ++b)
            text += self + " replicate " + where + " " + std::to_string(b) + "\n";
        writeWhole(jobs, text);
        out << "zelk bootstrap: wrote " << jobs.string() << "\n  parallel < " << jobs.string()
            << "\n  zelk bootstrap " << dir.string() << " --collect\n";
    }
}

// Runs a single replicate, as the job files ask for. A failed estimate still returns 0, because it
// is recorded in result.txt and collect() reports it; status 1 means the replicate could not be
// carried out or recorded.
int replicateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
            out << replicateHelp;
            return 0;
        }
        if (args.size() != 2) throw BootstrapError("zelk replicate: takes DIR and b (see --help)");
        const fs::path dir = directoryPath(args[0]);
        const int64_t b = parseInteger(args[1], "zelk replicate b");
        const ReplicateResult res = runReplicate(dir, b);
        out << "zelk replicate " << b << ": " << (res.ok ? "ok" : "failed: " + res.message) << "\n";
        return 0;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

}  // namespace zelk::bootstrap
