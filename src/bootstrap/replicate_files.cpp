/*
 * Defines the text files that link the steps of the bootstrap, and the rule that turns a seed and
 * a replicate number into a draw. The plan and the main run are written once and read back by
 * later steps; each replicate then leaves one result file. A result is accepted only if its check
 * line matches, it names the plan's run and seed, and its run seed and counts equal those that
 * drawReplicate computes afresh. Changing a format or the random sequence therefore makes results
 * already on disk unreadable. Problems found while reading are thrown as BootstrapError with the
 * file's name.
 */
#include "bootstrap/replicate_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/csv_field.hpp"
#include "driver/run.hpp"

namespace zelk::bootstrap {

namespace fs = std::filesystem;

namespace {

constexpr const char* planFile = "plan.txt";
constexpr const char* mainFile = "main.txt";

// A 64-bit generator whose whole state is one counter: each call adds a fixed odd step and mixes
// the sum into the output. The arithmetic is unsigned and wraps, so the sequence is the same on
// every machine. The constants and shifts are part of the replicate rule, as stored results are
// compared with fresh draws.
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

}  // namespace

// Reads in binary mode so that the bytes arrive unchanged; the check line of a result is computed
// over exactly these bytes.
std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw BootstrapError("zelk: cannot read " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> readLines(const fs::path& file) {
    std::istringstream in(readWhole(file));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Takes off the carriage return of a file saved with CRLF line ends, which would otherwise
        // stay attached to the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void writeWhole(const fs::path& file, const std::string& text) {
    writeFileStaged(file, text);
}

void makeDirs(const fs::path& d) {
    std::error_code ec;
    // A directory that already exists is not an error here, so the call can be repeated.
    fs::create_directories(d, ec);
    if (ec)
        throw BootstrapError("zelk: cannot create directory " + d.string() + ": " + ec.message());
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// A float written so that reading it back gives the same float.
std::string exact(float v) {
    // Nine significant digits are enough to tell any two floats apart; with fewer, neighbouring
    // values could read back as the same one.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string fixed(double v, int decimals) {
    // NaN and infinities become NA, so an undefined standard error or percentile still fills its
    // column.
    if (!std::isfinite(v)) return "NA";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // A tiny negative value such as -0.0000001 rounds to "-0.000000" at six decimals; dropping the
    // first character leaves a plain zero.
    if (std::strcmp(buf, "-0.000000") == 0 || std::strcmp(buf, "-0.0000") == 0) {
        return std::string(buf + 1);
    }
    return buf;
}

std::string csvText(const std::string& s) {
    return csvField(s);
}

int64_t parseInteger(const std::string& text, const std::string& what) {
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The end pointer must have reached the end of the text, so "12x" is refused, and so is a
    // number beyond 64 bits.
    if (text.empty() || *end != '\0' || errno != 0) {
        throw BootstrapError("zelk: " + what + " must be a whole number, not '" + text + "'");
    }
    return v;
}

std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    // Line ends at the tail are already gone, so "a\nb\n" gives "b" and not an empty string. Text
    // without a line break is returned whole.
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

fs::path replicatesDir(const fs::path& dir) {
    return dir / "replicates";
}

// Number 0 is the folder of the main run, where readMain looks; the replicates themselves count
// from 1.
fs::path replicateDir(const fs::path& dir, int64_t b) {
    return replicatesDir(dir) / std::to_string(b);
}

Plan readPlan(const fs::path& dir) {
    const fs::path file = replicatesDir(dir) / planFile;
    if (!fs::exists(file)) {
        throw BootstrapError("zelk: " + file.string() +
                             " not found: start with zelk bootstrap DIR --replicates B");
    }
    Plan p;
    bool seedSeen = false, countSeen = false;
    // Lines may come in any order and unknown keys are skipped. A key without a value leaves value
    // empty, which parseInteger refuses for the two numbers and the check below refuses for the
    // run.
    for (const std::string& line : readLines(file)) {
        std::istringstream in(line);
        std::string key, value;
        in >> key >> value;
        if (key == "seed") p.seed = parseInteger(value, file.string() + " seed"), seedSeen = true;
        if (key == "replicates") {
            p.replicates = parseInteger(value, file.string() + " replicates");
            countSeen = true;
        }
        if (key == "run") p.run = value;
    }
    // The flags tell a missing line from one that holds a default value, since no seed value could
    // stand for "not given".
    if (!seedSeen || !countSeen || p.run.empty() || p.replicates < 1 ||
        p.replicates > maxReplicates)
        throw BootstrapError("zelk: " + file.string() +
                             " is incomplete or damaged: plan the bootstrap again");
    return p;
}

void writePlan(const fs::path& dir, const Plan& plan) {
    writeWhole(replicatesDir(dir) / planFile, "run " + plan.run + "\nseed " +
                                                  std::to_string(plan.seed) + "\nreplicates " +
                                                  std::to_string(plan.replicates) + "\n");
}

ReplicateDraw drawReplicate(int64_t seed, int64_t replicate, int rollCalls) {
    // The seed is shifted up by 32 bits and the replicate number added: seed 2 and replicate 3
    // start from 0x200000003. Neighbouring replicates thus start from different states without any
    // shared generator, so they can run in any order.
    SplitMix64 g(static_cast<uint64_t>(seed) * 0x100000000ull + static_cast<uint64_t>(replicate));
    ReplicateDraw d;
    // The run seed takes the first output and the draws take the following ones; swapping them
    // would change every replicate. The remainder is 0 to 2147483645, so the seed lies between 1
    // and 2147483646 and fits a signed 32-bit integer without being 0.
    d.runSeed = 1 + static_cast<int64_t>(g.next() % 2147483646ull);
    d.counts.assign(static_cast<size_t>(rollCalls), 0);
    // Draws as many roll calls as there are, with replacement, so the counts add up to rollCalls
    // and some can be 0.
    for (int k = 0; k < rollCalls; ++k) {
        const unsigned __int128 wide =
            static_cast<unsigned __int128>(g.next()) * static_cast<uint64_t>(rollCalls);
        // The high 64 bits of the product scale the output to 0 .. rollCalls - 1: with 10 roll
        // calls, an output of 2^63 gives index 5. The 128-bit type is needed because the product
        // does not fit in 64 bits.
        ++d.counts[static_cast<size_t>(wide >> 64)];
    }
    return d;
}

void writeMain(const fs::path& folder, const RunCapture& c) {
    std::string kept, main;
    kept.reserve(static_cast<size_t>(c.nLegislators) * (c.idChars + c.nRollCalls + 1));
    for (int i = 0; i < c.nLegislators; ++i) {
        kept.append(c.identifiers.data() + static_cast<ptrdiff_t>(i) * c.idChars,
                    static_cast<size_t>(c.idChars));
        for (int j = 0; j < c.nRollCalls; ++j) {
            // Each vote takes one character, so that every line has the same width: the
            // identifier, one digit per roll call and the line end. This holds for codes 0 to 9.
            kept += static_cast<char>('0' + c.votes[static_cast<size_t>(i) * c.nRollCalls + j]);
        }
        kept += '\n';
    }
    // These four lines must stand before the L lines, because readMain uses dims and idchars to
    // take those apart.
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
        // The identifier comes last, behind " :", because it may contain blanks that would split
        // it if it were read as a word.
        main += " :";
        main.append(c.identifiers.data() + static_cast<ptrdiff_t>(i) * c.idChars,
                    static_cast<size_t>(c.idChars));
        main += "\n";
    }
    writeWhole(folder / keptFile, kept);
    writeWhole(folder / mainFile, main);
}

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
            // Relies on the dims line having been read already; it tells how many numbers to
            // expect before the identifier.
            for (int k = 0; k < m.nDims; ++k) {
                float v = 0;
                if (!(in >> v)) throw bad();
                m.coords.push_back(v);
            }
            const size_t colon = line.find(" :");
            // The first " :" is the separator, since the numbers before it hold no colon; a colon
            // inside the identifier does no harm.
            if (colon == std::string::npos) throw bad();
            std::string id = line.substr(colon + 2);
            // Brings the identifier back to its full width in case trailing blanks were lost from
            // the file.
            id.resize(static_cast<size_t>(m.idChars), ' ');
            m.identifiers.push_back(id);
        }
        // Catches a header line whose number is missing or malformed, and also a blank line, where
        // even the key could not be read.
        if (in.fail()) throw bad();
    }
    // The counts in the header must match the lines found, so a file that lost some of its R or L
    // lines is refused.
    if (m.nDims < 1 || static_cast<int>(m.legislatorSource.size()) != m.nLegislators ||
        static_cast<int>(m.rollCallSource.size()) != m.nRollCalls) {
        throw BootstrapError("zelk: " + file.string() + " is incomplete");
    }
    return m;
}

namespace {

// FNV-1a (64 bits) of a text, 16 hexadecimal digits: the check line of a result.
std::string textHash(const std::string& text) {
    // The multiplication wraps at 64 bits by design. Reading the bytes as unsigned char keeps
    // characters above 127 from being sign-extended, which would change the hash between
    // platforms. The buffer holds 16 digits and the terminating zero.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace

void writeResult(const fs::path& dir, const ReplicateResult& res, const Plan& plan, int legislators,
                 int rollCalls) {
    const int n = static_cast<int>(res.present.size());
    // The dimension is derived from the array sizes; the test for n == 0 avoids a division by zero
    // when a result carries no legislators.
    const int d = n == 0 ? 0 : static_cast<int>(res.coords.size()) / n;
    std::string text = "run " + plan.run;
    text.append("\nreplicate ").append(std::to_string(res.replicate));
    text.append("\nbootstrapseed ").append(std::to_string(plan.seed));
    text.append("\nrunseed ").append(std::to_string(res.runSeed));
    text.append("\nstatus ").append(std::to_string(res.status));
    text.append("\nmessage ").append(res.message);
    text.append("\nlegislators ").append(std::to_string(legislators));
    text.append("\nrollcalls ").append(std::to_string(rollCalls));
    text.append("\ncounts");
    for (int c : res.counts) text.append(" ").append(std::to_string(c));
    text += "\n";
    for (int i = 0; i < n; ++i) {
        // Only present legislators get a line, numbered from 1; readResult rebuilds the presence
        // flags from these numbers.
        if (!res.present[static_cast<size_t>(i)]) continue;
        text.append("L ").append(std::to_string(i + 1));
        for (int m = 0; m < d; ++m)
            text.append(" ").append(exact(res.coords[static_cast<size_t>(i) * d + m]));
        text += "\n";
    }
    // The last line checks all the others: a result cut or edited by hand is refused.
    const std::string check = textHash(text);
    text.append("check ").append(check).append("\n");
    writeWhole(replicateDir(dir, res.replicate) / resultFile, text);
}

ReplicateResult readResult(const fs::path& dir, int64_t b, const Plan& plan, int n, int r, int d) {
    const fs::path file = replicateDir(dir, b) / resultFile;
    const std::string whole = readWhole(file);
    auto refuse = [&](const std::string& what) {
        return BootstrapError("zelk: " + file.string() + " " + what + ": run zelk replicate DIR " +
                              std::to_string(b) + " again");
    };
    // The check line first: it covers every line before it.
    const size_t lastStart = whole.rfind("\ncheck ");
    // The last "\ncheck " is used, so the same words earlier in the file do not mislead the
    // search. The marker is 7 characters long, and the comparison runs to the end of the file, so
    // anything added after the hash is refused too.
    if (whole.empty() || whole.back() != '\n' || lastStart == std::string::npos ||
        whole.compare(lastStart + 7, std::string::npos,
                      textHash(whole.substr(0, lastStart + 1)) + "\n") != 0)
        throw refuse("is cut or has been edited (its check line does not match)");
    ReplicateResult res;
    res.replicate = b;
    // Absent legislators keep the flag 0 and zero coordinates, so callers must look at present
    // before using a row.
    res.present.assign(static_cast<size_t>(n), 0);
    res.coords.assign(static_cast<size_t>(n) * d, 0.0f);
    std::istringstream lines(whole.substr(0, lastStart + 1));
    std::string line, run;
    int number = 0;
    // The starting value -1 is no valid replicate number, so a file without that line fails the
    // comparison below.
    int64_t seedSeen = -1, replicateSeen = -1;
    int legislators = -1, rows = 0;
    bool haveStatus = false;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream in(line);
        std::string key;
        in >> key;
        auto bad = [&] { return refuse("line " + std::to_string(number) + " cannot be read"); };
        if (key == "run") {
            in >> run;
        } else if (key == "replicate") {
            in >> replicateSeen;
        } else if (key == "bootstrapseed") {
            in >> seedSeen;
        } else if (key == "runseed") {
            in >> res.runSeed;
        } else if (key == "status") {
            in >> res.status;
            res.ok = res.status == 0;
            haveStatus = true;
        } else if (key == "message") {
            // Takes the rest of the line after the 8 characters of "message ", because reading by
            // words would stop at the first blank. An empty message is allowed.
            res.message = line.size() > 8 ? line.substr(8) : std::string();
            continue;
        } else if (key == "legislators") {
            in >> legislators;
        } else if (key == "counts") {
            res.counts.assign(static_cast<size_t>(r), 0);
            for (int j = 0; j < r; ++j) {
                if (!(in >> res.counts[static_cast<size_t>(j)])) throw bad();
            }
        } else if (key == "L") {
            int i = 0;
            // Refuses numbers outside 1 .. n before they are used as an index, and a legislator
            // listed twice, which would overwrite the first row.
            if (!(in >> i) || i < 1 || i > n || res.present[static_cast<size_t>(i - 1)])
                throw bad();
            res.present[static_cast<size_t>(i - 1)] = 1;
            ++rows;
            for (int k = 0; k < d; ++k) {
                if (!(in >> res.coords[static_cast<size_t>(i - 1) * d + k])) throw bad();
            }
        }
        if (in.fail()) throw bad();
    }
    // The run is compared first, since a result from another run would usually fail the later
    // tests as well, with a less helpful message.
    if (run != plan.run)
        throw refuse("belongs to another run (run digest " + (run.empty() ? "none" : run) +
                     ", the plan's " + plan.run + ")");
    if (replicateSeen != b)
        throw refuse("is the result of replicate " + std::to_string(replicateSeen) +
                     ", not of replicate " + std::to_string(b));
    if (seedSeen != plan.seed)
        throw refuse("was made with bootstrap seed " + std::to_string(seedSeen) +
                     ", the plan has " + std::to_string(plan.seed));
    // The draw is computed again from the plan rather than taken from the file, so a result made
    // under another rule is found even when its check line is right.
    const ReplicateDraw draw = drawReplicate(plan.seed, b, r);
    if (res.runSeed != draw.runSeed)
        throw refuse("has run seed " + std::to_string(res.runSeed) + " where the rule gives " +
                     std::to_string(draw.runSeed));
    if (res.counts != draw.counts)
        throw refuse("does not hold the draw counts that the rule gives for replicate " +
                     std::to_string(b));
    // A successful result must hold as many rows as it names and a failed one none: with 100
    // named, 99 rows are refused, and so is a failed result with a single row. A missing status or
    // legislators line is caught here too.
    if (!haveStatus || legislators < 0 || rows != (res.ok ? legislators : 0))
        throw refuse("holds " + std::to_string(rows) + " legislators where it names " +
                     std::to_string(legislators));
    return res;
}

}  // namespace zelk::bootstrap
