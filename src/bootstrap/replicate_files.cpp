#include "bootstrap/replicate_files.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "driver/run.hpp"

namespace zelk::bootstrap {

namespace fs = std::filesystem;

namespace {

constexpr const char* planFile = "plan.txt";
constexpr const char* mainFile = "main.txt";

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
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void writeWhole(const fs::path& file, const std::string& text) {
    const fs::path tmp = file.string() + ".tmp";
    {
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

void makeDirs(const fs::path& d) {
    std::error_code ec;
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
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string fixed(double v, int decimals) {
    if (!std::isfinite(v)) return "NA";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (std::strcmp(buf, "-0.000000") == 0 || std::strcmp(buf, "-0.0000") == 0) {
        return std::string(buf + 1);
    }
    return buf;
}

std::string csvText(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

int64_t parseInteger(const std::string& text, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0) {
        throw BootstrapError("zelk: " + what + " must be a whole number, not '" + text + "'");
    }
    return v;
}

std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

fs::path replicatesDir(const fs::path& dir) {
    return dir / "replicates";
}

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

void writePlan(const fs::path& dir, const Plan& plan) {
    writeWhole(replicatesDir(dir) / planFile, "seed " + std::to_string(plan.seed) +
                                                  "\nreplicates " +
                                                  std::to_string(plan.replicates) + "\n");
}

ReplicateDraw drawReplicate(int64_t seed, int64_t replicate, int rollCalls) {
    SplitMix64 g(static_cast<uint64_t>(seed) * 0x100000000ull + static_cast<uint64_t>(replicate));
    ReplicateDraw d;
    d.runSeed = 1 + static_cast<int64_t>(g.next() % 2147483646ull);
    d.counts.assign(static_cast<size_t>(rollCalls), 0);
    for (int k = 0; k < rollCalls; ++k) {
        const unsigned __int128 wide =
            static_cast<unsigned __int128>(g.next()) * static_cast<uint64_t>(rollCalls);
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
            for (int k = 0; k < m.nDims; ++k) {
                float v = 0;
                if (!(in >> v)) throw bad();
                m.coords.push_back(v);
            }
            const size_t colon = line.find(" :");
            if (colon == std::string::npos) throw bad();
            std::string id = line.substr(colon + 2);
            id.resize(static_cast<size_t>(m.idChars), ' ');
            m.identifiers.push_back(id);
        }
        if (in.fail()) throw bad();
    }
    if (m.nDims < 1 || static_cast<int>(m.legislatorSource.size()) != m.nLegislators ||
        static_cast<int>(m.rollCallSource.size()) != m.nRollCalls) {
        throw BootstrapError("zelk: " + file.string() + " is incomplete");
    }
    return m;
}

void writeResult(const fs::path& dir, const ReplicateResult& res, int64_t bootstrapSeed,
                 int legislators, int rollCalls) {
    const int n = static_cast<int>(res.present.size());
    const int d = n == 0 ? 0 : static_cast<int>(res.coords.size()) / n;
    std::string text = "replicate " + std::to_string(res.replicate) + "\nbootstrapseed " +
                       std::to_string(bootstrapSeed) + "\nrunseed " + std::to_string(res.runSeed) +
                       "\nstatus " + std::to_string(res.status) + "\nmessage " + res.message +
                       "\nlegislators " + std::to_string(legislators) + "\nrollcalls " +
                       std::to_string(rollCalls) + "\ncounts";
    for (int c : res.counts) text.append(" ").append(std::to_string(c));
    text += "\n";
    for (int i = 0; i < n; ++i) {
        if (!res.present[static_cast<size_t>(i)]) continue;
        text.append("L ").append(std::to_string(i + 1));
        for (int m = 0; m < d; ++m)
            text.append(" ").append(exact(res.coords[static_cast<size_t>(i) * d + m]));
        text += "\n";
    }
    writeWhole(replicateDir(dir, res.replicate) / resultFile, text);
}

ReplicateResult readResult(const fs::path& dir, int64_t b, const Plan& plan, int n, int r, int d) {
    const fs::path file = replicateDir(dir, b) / resultFile;
    ReplicateResult res;
    res.replicate = b;
    res.present.assign(static_cast<size_t>(n), 0);
    res.coords.assign(static_cast<size_t>(n) * d, 0.0f);
    int number = 0;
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
            res.message = line.size() > 8 ? line.substr(8) : std::string();
            continue;
        } else if (key == "counts") {
            res.counts.assign(static_cast<size_t>(r), 0);
            for (int j = 0; j < r; ++j) {
                if (!(in >> res.counts[static_cast<size_t>(j)])) throw bad();
            }
        } else if (key == "L") {
            int i = 0;
            if (!(in >> i) || i < 1 || i > n) throw bad();
            res.present[static_cast<size_t>(i - 1)] = 1;
            for (int k = 0; k < d; ++k) {
                if (!(in >> res.coords[static_cast<size_t>(i - 1) * d + k])) throw bad();
            }
        }
        if (in.fail()) throw bad();
    }
    if (seedSeen != plan.seed) {
        throw BootstrapError("zelk: " + file.string() + " was made with bootstrap seed " +
                             std::to_string(seedSeen) + ", the plan has " +
                             std::to_string(plan.seed) + ": run zelk replicate DIR " +
                             std::to_string(b) + " again");
    }
    if (static_cast<int>(res.counts.size()) != r) {
        throw BootstrapError("zelk: " + file.string() + " has no draw counts");
    }
    return res;
}

}  // namespace zelk::bootstrap
