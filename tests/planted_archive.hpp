// A planted roll-call archive in the public archive's layout: the votes, members,
// roll-calls and parties tables of many chamber-sessions drawn from one common
// space. Members keep their place from session to session, up to a slow drift; a
// share of them is replaced between sessions by newcomers at fresh points. Party
// 100 sits on the left of dimension 1, party 200 on the right. Deterministic from
// the seed alone. Used by the multi-session tests and the archive benchmark.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "planted_data.hpp"

namespace zelk::testing {

struct ArchiveOptions {
    int firstCongress = 100, sessions = 3;
    std::vector<std::string> chambers = {"House"};
    int members = 60, rollCalls = 120, dims = 2;
    double replacedShare = 0.1;  // of the seats, between one session and the next
    double drift = 0.02;         // standard deviation of each coordinate's move per session
    double flipShare = 0.05, missingShare = 0.03;
    uint64_t seed = 1;
};

// The truth of one chamber-session: its members (icpsr) and their points.
struct ArchiveSessionTruth {
    int congress = 0;
    std::string chamber;
    std::vector<long long> icpsr;
    std::vector<int> party;
    std::vector<double> points;  // members x dims
};

struct PlantedArchive {
    std::vector<ArchiveSessionTruth> sessions;
};

// Writes votes.csv, members.csv, rollcalls.csv and parties.csv with `write(name,
// text piece)` (called many times per table, in order), and returns the truth.
template <class Write>
PlantedArchive plantArchive(const ArchiveOptions& o, Write&& write) {
    PlantedArchive out;
    PlantRandom rng(o.seed);
    const int d = o.dims;
    const int chambers = static_cast<int>(o.chambers.size());
    write("votes.csv", "congress,chamber,rollnumber,icpsr,cast_code,prob\n");
    write("members.csv",
          "congress,chamber,icpsr,state_icpsr,district_code,state_abbrev,party_code,"
          "occupancy,last_means,bioname,bioguide_id,born,died\n");
    write("rollcalls.csv",
          "congress,chamber,rollnumber,date,session,clerk_rollnumber,yea_count,nay_count,"
          "bill_number,vote_result,vote_desc,vote_question,dtl_desc\n");
    write("parties.csv", "congress,chamber,party_code,party_name,n_members\n");
    long long nextIcpsr = 10001;
    // Per chamber, the seats: who holds each and where they stand.
    struct Seat {
        long long icpsr;
        int party;
        std::vector<double> x;
    };
    auto freshPoint = [&](int party) {
        std::vector<double> x(static_cast<size_t>(d));
        x[0] = (party == 100 ? -0.4 : 0.4) + 0.2 * rng.normal();
        for (int k = 1; k < d; ++k) x[k] = 0.35 * rng.normal();
        double len = 0;
        for (double v : x) len += v * v;
        len = std::sqrt(len);
        if (len > 0.95)
            for (double& v : x) v *= 0.95 / len;
        return x;
    };
    std::vector<std::vector<Seat>> seats(static_cast<size_t>(chambers));
    std::string buf;
    char num[32];
    auto put = [&](long long v) {
        const auto r = std::to_chars(num, num + sizeof num, v);
        buf.append(num, r.ptr);
    };
    for (int s = 0; s < o.sessions; ++s) {
        const int congress = o.firstCongress + s;
        for (int c = 0; c < chambers; ++c) {
            auto& seat = seats[static_cast<size_t>(c)];
            if (seat.empty()) {
                for (int i = 0; i < o.members; ++i) {
                    const int party = i % 2 == 0 ? 100 : 200;
                    seat.push_back({nextIcpsr++, party, freshPoint(party)});
                }
            } else {
                for (Seat& m : seat) {
                    if (rng.uniform() < o.replacedShare) {
                        m.party = rng.uniform() < 0.5 ? 100 : 200;
                        m = {nextIcpsr++, m.party, freshPoint(m.party)};
                    } else {
                        for (double& v : m.x) v += o.drift * rng.normal();
                    }
                }
            }
            const std::string& chamber = o.chambers[static_cast<size_t>(c)];
            ArchiveSessionTruth truth;
            truth.congress = congress;
            truth.chamber = chamber;
            buf.clear();
            int n100 = 0;
            for (size_t i = 0; i < seat.size(); ++i) {
                const Seat& m = seat[i];
                truth.icpsr.push_back(m.icpsr);
                truth.party.push_back(m.party);
                truth.points.insert(truth.points.end(), m.x.begin(), m.x.end());
                n100 += m.party == 100;
                put(congress);
                buf += "," + chamber + ",";
                put(m.icpsr);
                buf += ",1,";
                put(static_cast<long long>(i % 50 + 1));
                buf += ",S" + std::to_string(i % 50) + ",";
                put(m.party);
                buf += ",1,1,\"PLANTED, Member " + std::to_string(m.icpsr) + "\",P";
                put(m.icpsr);
                buf += ",1950,\n";
            }
            write("members.csv", buf);
            buf.clear();
            const std::pair<int, const char*> parties[] = {{100, "Democrat"}, {200, "Republican"}};
            for (const auto& [code, name] : parties) {
                put(congress);
                buf += "," + chamber + ",";
                put(code);
                buf += std::string(",") + name + ",";
                put(code == 100 ? n100 : static_cast<long long>(seat.size()) - n100);
                buf += "\n";
            }
            write("parties.csv", buf);
            // Roll calls: a direction mostly along dimension 1, a midpoint among the
            // members; votes by side, some flipped, some missing.
            std::string rolls;
            for (int j = 1; j <= o.rollCalls; ++j) {
                std::vector<double> n(static_cast<size_t>(d));
                double len = 0;
                for (int k = 0; k < d; ++k) {
                    n[k] = (k == 0 ? 2.0 : 1.0) * rng.normal();
                    len += n[k] * n[k];
                }
                len = std::sqrt(len);
                for (double& v : n) v /= len;
                const double mid = 0.5 * (rng.uniform() * 2 - 1);
                const bool yeaAbove = rng.uniform() < 0.5;
                buf.clear();
                int yeas = 0, nays = 0;
                for (const Seat& m : seat) {
                    double proj = 0;
                    for (int k = 0; k < d; ++k) proj += m.x[k] * n[k];
                    bool yea = (proj > mid) == yeaAbove;
                    if (rng.uniform() < o.flipShare) yea = !yea;
                    int cast = yea ? 1 : 6;
                    if (rng.uniform() < o.missingShare) cast = 9;
                    yeas += cast == 1;
                    nays += cast == 6;
                    put(congress);
                    buf += ',';
                    buf += chamber;
                    buf += ',';
                    put(j);
                    buf += ',';
                    put(m.icpsr);
                    buf += ',';
                    put(cast);
                    buf += ",\n";
                }
                write("votes.csv", buf);
                char date[48];
                std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1787 + 2 * congress,
                              (j - 1) / 28 % 12 + 1, (j - 1) % 28 + 1);
                rolls += std::to_string(congress) + "," + chamber + "," + std::to_string(j) + "," +
                         date + ",1," + std::to_string(j) + "," + std::to_string(yeas) + "," +
                         std::to_string(nays) + ",H.R. " + std::to_string(j) +
                         ",Passed,\"A bill, number " + std::to_string(j) + "\",On Passage,\n";
            }
            write("rollcalls.csv", rolls);
            out.sessions.push_back(std::move(truth));
        }
    }
    return out;
}

// The small archive the session tests share, as plain tables in `dir`: congresses 80
// to 82, both chambers, 40 members and 60 roll calls a session, seed 11, and a bad
// cast code in 82-House that stops that session when it is read. Returns the truth;
// `votes`, when given, receives the votes table's text (for a gzipped copy).
inline PlantedArchive writeSessionArchive(const std::filesystem::path& dir,
                                          std::string* votes = nullptr) {
    ArchiveOptions o;
    o.firstCongress = 80;
    o.sessions = 3;
    o.chambers = {"House", "Senate"};
    o.members = 40;
    o.rollCalls = 60;
    o.seed = 11;
    std::map<std::string, std::string> text;
    PlantedArchive truth = plantArchive(
        o, [&](const std::string& name, const std::string& piece) { text[name] += piece; });
    text["votes.csv"] += "82,House,61,10001,12,\n";
    for (const auto& [name, body] : text) std::ofstream(dir / name, std::ios::binary) << body;
    if (votes) *votes = text["votes.csv"];
    return truth;
}

}  // namespace zelk::testing
