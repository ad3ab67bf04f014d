#include "io/export.hpp"

#include <charconv>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace zelk::io {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The shortest text that reads back as the same single-precision value.
std::string real(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A single-precision value in JSON by its shortest text, not by its binary expansion.
double num(float v) {
    return std::stod(real(v));
}

// Key columns under the user's names, unless a name is one of the table's own.
std::vector<std::string> keyHeader(const std::vector<std::string>& user,
                                   const std::set<std::string>& own) {
    std::vector<std::string> out;
    for (const std::string& u : user) out.push_back(own.count(u) ? "key_" + u : u);
    return out;
}

class StagedFile {
  public:
    explicit StagedFile(fs::path path) : path_(std::move(path)) {
        std::string name = path_.filename().string();
        name.append(".tmp");
        tmp_ = path_.parent_path() / ("." + name);
        out.open(tmp_, std::ios::binary | std::ios::trunc);
        if (!out) throw OutputError("zelk: cannot create " + tmp_.string());
    }
    ~StagedFile() {
        std::error_code ec;
        fs::remove(tmp_, ec);
    }
    void commit() {
        out.close();
        if (!out) throw OutputError("zelk: cannot write " + path_.string());
        std::error_code ec;
        fs::rename(tmp_, path_, ec);
        if (ec) throw OutputError("zelk: cannot write " + path_.string() + ": " + ec.message());
    }
    std::ofstream out;

  private:
    fs::path path_, tmp_;
};

// Splits one CSV line (fields may be quoted, with "" for a quote).
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') {
                out.back() += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else if (c != '\r') {
            out.back() += c;
        }
    }
    return out;
}

// The columns of a bootstrap table for the tidy tables: those of readBootstrapTable
// but the ones named in `skip`, renamed by `rename`.
BootstrapTable bootstrapColumns(const fs::path& dir, const char* table,
                                const std::set<std::string>& skip,
                                const std::map<std::string, std::string>& rename) {
    const BootstrapTable all = readBootstrapTable(dir, table);
    BootstrapTable j;
    std::vector<size_t> take;
    for (size_t k = 0; k < all.header.size(); ++k) {
        if (skip.count(all.header[k])) continue;
        take.push_back(k);
        const auto r = rename.find(all.header[k]);
        j.header.push_back(r == rename.end() ? all.header[k] : r->second);
    }
    for (const auto& [key, cells] : all.rows) {
        std::vector<std::string>& out = j.rows[key];
        for (size_t k : take) out.push_back(cells[k]);
    }
    return j;
}

void writeLegislators(const FinishedRun& run) {
    const bool oneDim = run.oneDimensional();
    const int d = run.settings.nDims;
    std::vector<std::string> own = {"row",       "code",      "kept",  "drop_reason",
                                    "yeas_read", "nays_read", "number"};
    if (oneDim) {
        own.insert(own.end(), {"rank", "position"});
    } else {
        for (int k = 1; k <= d; ++k) own.push_back("coord" + std::to_string(k));
        own.push_back("reach");
    }
    own.insert(own.end(), {"errors", "votes", "classified"});
    const std::vector<std::string> key =
        keyHeader(run.legislatorKeyColumns, std::set<std::string>(own.begin(), own.end()));
    std::vector<std::string> header = {"row"};
    header.insert(header.end(), key.begin(), key.end());
    header.insert(header.end(), own.begin() + 1, own.end());
    // Standard errors and percentiles of a bootstrap of this run, when there is one.
    std::set<std::string> skip(header.begin(), header.end());
    skip.insert("identifier");
    const BootstrapTable boot = bootstrapColumns(run.dir, "bootstrap-legislators.csv", skip,
                                                 {{"replicates", "bootstrap_replicates"}});
    header.insert(header.end(), boot.header.begin(), boot.header.end());

    StagedFile file(run.dir / "legislators.csv");
    writeCsvRow(file.out, header);
    std::vector<std::string> row;
    for (const RunLegislator& l : run.legislators) {
        row = {std::to_string(l.row)};
        for (size_t k = 0; k < run.legislatorKeyColumns.size(); ++k)
            row.push_back(k < l.key.size() ? l.key[k] : "");
        row.push_back(l.code);
        row.push_back(l.kept ? "TRUE" : "FALSE");
        row.push_back(l.dropReason);
        row.push_back(std::to_string(l.yeasRead));
        row.push_back(std::to_string(l.naysRead));
        if (l.kept) {
            row.push_back(std::to_string(l.number));
            if (oneDim) {
                row.push_back(real(l.rank));
                row.push_back(std::to_string(l.position));
            } else {
                for (float x : l.coords) row.push_back(real(x));
                row.push_back(real(l.reach));
            }
            row.push_back(std::to_string(l.errors));
            row.push_back(std::to_string(l.votes));
            row.push_back(l.votes == 0 ? "" : real(l.classified));
            const auto b = boot.rows.find(l.number);
            if (b != boot.rows.end()) row.insert(row.end(), b->second.begin(), b->second.end());
            row.resize(header.size(), "");
        } else {
            row.resize(header.size(), "");
        }
        writeCsvRow(file.out, row);
    }
    file.commit();
}

void writeRollCalls(const FinishedRun& run) {
    const bool oneDim = run.oneDimensional();
    const int d = run.settings.nDims;
    std::vector<std::string> own = {"column",    "kept",   "drop_reason", "yeas_read",
                                    "nays_read", "number", "yeas",        "nays",
                                    "errors",    "pre",    "code_below",  "code_above"};
    if (oneDim) {
        own.push_back("cutpoint_rank");
    } else {
        own.insert(own.end(), {"below", "above", "midpoint"});
        for (int k = 1; k <= d; ++k) own.push_back("normal" + std::to_string(k));
    }
    const std::vector<std::string> key =
        keyHeader(run.rollCallKeyColumns, std::set<std::string>(own.begin(), own.end()));
    std::vector<std::string> header = {"column"};
    header.insert(header.end(), key.begin(), key.end());
    header.insert(header.end(), own.begin() + 1, own.end());
    // The share of a bootstrap's replicates that drew the roll call, when there is one.
    std::set<std::string> skip(header.begin(), header.end());
    const BootstrapTable boot = bootstrapColumns(run.dir, "bootstrap-rollcalls.csv", skip, {});
    header.insert(header.end(), boot.header.begin(), boot.header.end());

    StagedFile file(run.dir / "rollcalls.csv");
    writeCsvRow(file.out, header);
    std::vector<std::string> row;
    for (const RunRollCall& r : run.rollCalls) {
        row = {std::to_string(r.column)};
        for (size_t k = 0; k < run.rollCallKeyColumns.size(); ++k)
            row.push_back(k < r.key.size() ? r.key[k] : "");
        row.push_back(r.kept ? "TRUE" : "FALSE");
        row.push_back(r.dropReason);
        row.push_back(std::to_string(r.yeasRead));
        row.push_back(std::to_string(r.naysRead));
        if (r.kept) {
            for (int v : {r.number, r.yeas, r.nays, r.errors}) row.push_back(std::to_string(v));
            row.push_back(real(r.pre));
            row.push_back(std::to_string(r.codeBelow));
            row.push_back(std::to_string(r.codeAbove));
            if (oneDim) {
                row.push_back(real(r.rankPosition));
            } else {
                row.push_back(std::to_string(r.below));
                row.push_back(std::to_string(r.above));
                row.push_back(real(r.midpoint));
                for (float x : r.normal) row.push_back(real(x));
            }
            const auto b = boot.rows.find(r.number);
            if (b != boot.rows.end()) row.insert(row.end(), b->second.begin(), b->second.end());
            row.resize(header.size(), "");
        } else {
            row.resize(header.size(), "");
        }
        writeCsvRow(file.out, row);
    }
    file.commit();
}

std::string timeText(const TimeOfDay& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
    return buf;
}

void writeFit(const FinishedRun& run, const StageTimes& times) {
    const RunSettings& s = run.settings;
    Json j;
    j["program"] = "zelk";
    j["version"] = zelkVersion;
    j["seed"] = run.seed;
    j["date"] = run.date;
    j["title"] = run.title;
    j["settings"] = {
        {"vote_file", run.voteFile},
        {"dims", s.nDims},
        {"rollcall_columns", s.nRollCalls},
        {"iterations", s.nIterations},
        {"id_chars", s.nIdChars},
        {"polarity1", s.polarityLegislator1},
        {"polarity2", s.polarityLegislator2},
        {"min_votes", s.minVotes},
        {"cutoff", num(s.minorityCutoff)},
        {"window", s.nSharpen},
        {"vote_record_format",
         s.voteRecordFormat.substr(0, s.voteRecordFormat.find_last_not_of(' ') + 1)},
        {"legislator_record_format",
         s.legislatorRecordFormat.substr(0, s.legislatorRecordFormat.find_last_not_of(' ') + 1)}};
    j["counts"] = {{"legislators_read", run.legislatorsRead},
                   {"legislators_kept", run.legislatorsKept},
                   {"rollcalls_read", run.rollCallsRead},
                   {"rollcalls_kept", run.rollCallsKept}};
    Json passes = Json::array();
    for (const PassFit& p : run.passes) {
        Json e;
        switch (p.kind) {
            case PassFit::Kind::RollCalls:
                e["kind"] = "rollcalls";
                break;
            case PassFit::Kind::Legislators:
                e["kind"] = "legislators";
                break;
            case PassFit::Kind::Sharpen:
                e["kind"] = "sharpen";
                break;
        }
        e["pass"] = p.pass;
        e["errors"] = p.errors;
        e["votes"] = p.votes;
        if (p.kind != PassFit::Kind::Sharpen) {
            e["error_fraction"] = num(p.errorFraction);
            e["correct_fraction"] = num(p.correctFraction);
            e["pre"] = num(p.pre);
        }
        if (p.kind == PassFit::Kind::RollCalls && !run.oneDimensional())
            e["change"] = num(p.change);
        if (p.kind == PassFit::Kind::Legislators) e["r"] = num(p.r);
        if (p.kind == PassFit::Kind::RollCalls && run.oneDimensional()) {
            e["best_errors"] = p.bestErrors;
            e["best_correct_fraction"] = num(p.bestCorrect);
            e["best_pre"] = num(p.bestPre);
        }
        passes.push_back(e);
    }
    j["passes"] = passes;
    Json fin = {{"errors", run.final.errors},
                {"votes", run.final.votes},
                {"error_fraction", num(run.final.errorFraction)},
                {"correct_fraction", num(run.final.correctFraction)},
                {"pre", num(run.final.pre)}};
    if (!run.oneDimensional()) {
        fin["mean_reach"] = num(run.final.meanReach);
        fin["sd_reach"] = num(run.final.sdReach);
    }
    j["final"] = fin;
    Json eigen = Json::array();
    for (const EigenRow& e : run.eigenvalues) {
        eigen.push_back({{"k", e.k},
                         {"double_centred", num(e.doubleCentred)},
                         {"double_centred_percent", num(e.doubleCentredShare)},
                         {"double_centred_cumulative", num(e.doubleCentredCumulative)},
                         {"agreement", num(e.agreement)},
                         {"agreement_percent", num(e.agreementShare)},
                         {"agreement_cumulative", num(e.agreementCumulative)}});
    }
    j["eigenvalues"] = eigen;
    j["warnings"] = {{"not_equal", run.notEqualWarnings}};
    Json t = {{"start", timeText(run.start)},
              {"end", timeText(run.end)},
              {"run_seconds_wall", run.secondsElapsed}};
    for (const auto& [stage, seconds] : times) t[stage + "_seconds"] = seconds;
    j["timings"] = t;

    StagedFile file(run.dir / "fit.json");
    file.out << j.dump(2) << '\n';
    file.commit();
}

}  // namespace

bool bootstrapOfRun(const fs::path& dir) {
    const fs::path checked = dir / "replicates" / "0" / "ZELK25.DAT";
    return fs::exists(checked) && resultRecords(checked) == resultRecords(dir / "ZELK25.DAT");
}

BootstrapTable readBootstrapTable(const fs::path& dir, const char* table) {
    BootstrapTable j;
    const fs::path file = dir / table;
    if (!fs::exists(file) || !bootstrapOfRun(dir)) return j;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) return j;
    const std::vector<std::string> names = csvFields(line);
    j.header.assign(names.begin() + 1, names.end());
    while (std::getline(in, line)) {
        std::vector<std::string> f = csvFields(line);
        if (f.size() != names.size()) continue;
        for (std::string& c : f)
            if (c == "NA") c.clear();
        j.rows[std::atoi(f[0].c_str())].assign(f.begin() + 1, f.end());
    }
    return j;
}

void writeTables(const FinishedRun& run, const StageTimes& times) {
    writeLegislators(run);
    writeRollCalls(run);
    writeFit(run, times);
}

FinishedRun exportRun(const fs::path& dir, const StageTimes& times) {
    FinishedRun run = readRun(dir);
    writeTables(run, times);
    return run;
}

}  // namespace zelk::io
