/*
 * Builds matching input and report files from three sizes alone. The party, identifier and vote
 * helpers are pure functions of zero-based indexes, so the vote file and the later report files
 * can each recompute a value and still agree without a stored matrix. The writer emits the vote
 * file first, then the control file, whose number and format lines are reused in the first report,
 * then the other two reports. Neither a clock nor a random generator is involved, so equal sizes
 * give equal files.
 */
#pragma once
// A finished multi-dimensional run written directly, without running the program:
// the vote file, the control file and the three report files in the layouts the
// program writes, with made-up results. A run at the table limits takes long, so
// the report is tried at that size on these files. Every legislator votes on every
// roll call (about two in five yea), so screening keeps them all; the identifier
// holds a party letter in column 7.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelk::testing {

struct SyntheticRun {
    // Both counts must be set above zero before writing, because error shares are divided by them.
    int legislators = 0, rollCalls = 0, dims = 2;
};

inline char syntheticParty(int i) {
    // The test for 4 comes first and overrides the parity: indexes 0, 1 and 4 give R, D and I.
    return i % 9 == 4 ? 'I' : (i % 2 ? 'D' : 'R');
}

inline std::string syntheticId(int i) {
    char buf[16];
    // Index 0 gives "00001 Rx", the eight characters that the 8A1 in both formats reads.
    std::snprintf(buf, sizeof buf, "%05d %cx", i + 1, syntheticParty(i));
    return buf;
}

inline bool syntheticYea(int i, int j) {
    // Since 7 and 5 share no factor, any five consecutive legislators cover each remainder once,
    // giving exactly two yeas on a roll call.
    return (i * 7 + j * 3) % 5 < 2;
}

inline void writeSyntheticRun(const std::filesystem::path& dir, const SyntheticRun& s) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    const int n = s.legislators, r = s.rollCalls, d = s.dims;
    char buf[512];
    const std::string header = " 07 MARCH     2006  14.05.09.37.\n";
    {
        // Each stream lives in its own block, so a file is flushed and closed before the next one
        // starts.
        std::ofstream v(dir / "votes.dat", std::ios::binary);
        std::string line;
        for (int i = 0; i < n; ++i) {
            line = syntheticId(i);
            for (int j = 0; j < r; ++j) line += syntheticYea(i, j) ? '1' : '6';
            line += '\n';
            v << line;
        }
    }
    std::snprintf(buf, sizeof buf, "%5d%5d%5d%5d%5d%5d%5d%6s%5d", d, r, 3, 8, 1, 1, 10, " 0.025",
                  5);
    // Copied out because buf is overwritten by later records, while this line is needed in two
    // files.
    const std::string numbers = buf;
    const std::string voteFormat = "(8A1," + std::to_string(r) + "I1)";
    // The count is d + 2 because two F8.3 values precede the coordinates in a legislator record;
    // two dimensions give 4F8.3.
    const std::string legFormat = "(I5,1X,8A1,2I5," + std::to_string(d + 2) + "F8.3)";
    {
        std::ofstream c(dir / "ZELKSTRT_2006.DAT", std::ios::binary);
        c << "votes.dat\nSYNTHETIC RUN AT THE TABLE LIMITS\n"
          << numbers << "\n"
          << voteFormat << "\n"
          << legFormat << "\n";
    }
    // Widened before multiplying, so the product is not formed in int.
    const long votes = static_cast<long>(n) * r;
    {
        std::ofstream f(dir / "ZELK21.DAT", std::ios::binary);
        f << header << " RANDOM NUMBER SEED      4242\n";
        const auto pad = [](std::string t) {
            t.resize(64, ' ');
            return t;
        };
        f << pad("votes.dat") << "\n"
          << pad("SYNTHETIC RUN AT THE TABLE LIMITS") << "\n"
          << numbers << "\n"
          << pad(voteFormat) << "\n"
          << pad(legFormat) << "\n"
          << " " << std::string(78, '*') << "\n";
        for (int it = 1; it <= 3; ++it) {
            // Errors fall with each iteration: 1000 votes give 83 and 76, then 71 and 66, then 62
            // and 58.
            const long e1 = votes / (10 + 2 * it), e2 = votes / (11 + 2 * it);
            // The empty %9s leaves a blank column where the legislator line prints its 0.99.
            std::snprintf(buf, sizeof buf, "%3d ROLL CALLS %3d%8ld%8ld%9.5f%9.5f%9.5f%9s%9.5f\n",
                          it, d, e1, votes, double(e1) / votes, 1 - double(e1) / votes,
                          0.7 + 0.01 * it, "", 0.99);
            f << buf;
            std::snprintf(buf, sizeof buf, "%3s LEGISLATORS%3d%8ld%8ld%9.5f%9.5f%9.5f%9.5f\n", "",
                          d, e2, votes, double(e2) / votes, 1 - double(e2) / votes,
                          0.705 + 0.01 * it, 0.99);
            f << buf;
        }
        // The divisor equals the last iteration's 11 + 2 * 3, so the closing lines repeat its
        // legislator error count.
        const long e = votes / 17;
        std::snprintf(buf, sizeof buf, " MACHINE PREC. %3d%8ld%8ld%9.5f%9.5f%9.5f\n", d, e, votes,
                      double(e) / votes, 1 - double(e) / votes, 0.74);
        f << " MEAN VOLUME LEG.   0.0071   0.0238\n" << buf << buf;
        f << std::string(22, ' ') << "14.05.09.37.\n ELAPSED TIME OF JOB  14.05.09.37.\n";
    }
    {
        std::ofstream f(dir / "ZELK23.DAT", std::ios::binary);
        f << header;
        std::snprintf(buf, sizeof buf, "%5d%5d\n", n, r);
        f << buf;
        std::snprintf(buf, sizeof buf,
                      " ROLL-CALLS READ=%8d  NUMBER REJECTED=%8d  NUMBER ACCEPTED=%8d  CUTOFF= "
                      "0.025\n",
                      r, 0, r);
        f << buf;
        std::snprintf(buf, sizeof buf,
                      " LEGISLATORS READ=%4d  NUMBER REJECTED=%4d  NUMBER ACCEPTED=%4d  CUTOFF=  "
                      "10\n",
                      n, 0, n);
        f << buf;
        std::snprintf(buf, sizeof buf,
                      " PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=%5d%5d%5d%6d\n", d, n, 0, 0);
        f << buf << buf;
        double cum = 0;
        for (int k = 1; k <= 20; ++k) {
            // Shares shrink with the square of k, so the running sum goes 60, 75, 81.67 and stays
            // below 100 after twenty rows.
            const double ev = 12.0 / (k * k), share = 60.0 / (k * k);
            cum += share;
            std::snprintf(buf, sizeof buf, "%4d%10.4f%10.4f%10.4f%10.4f%10.4f%10.4f\n", k, ev,
                          share, cum, ev, share, cum);
            f << buf;
        }
        f << std::string(22, ' ') << "14.05.09.37.\n ELAPSED TIME OF JOB  14.05.09.37.\n";
    }
    {
        std::ofstream f(dir / "ZELK25.DAT", std::ios::binary);
        f << header;
        for (int i = 0; i < n; ++i) {
            // Points spread over the disc (a sunflower), the outermost a little
            // beyond the unit circle as after few iterations; further dimensions small;
            // planes close to upright in the further dimensions.
            const double rad = 1.05 * std::sqrt((i + 0.5) / n), a = i * 2.399963;
            std::string rec;
            // The error count runs from 0 to 59 and is not tied to the totals in ZELK21.DAT.
            std::snprintf(buf, sizeof buf, "%5d %s%5d%5d%8.3f%8.3f", i + 1, syntheticId(i).c_str(),
                          (i * 13) % 60, r, 1.0 - ((i * 13) % 60) / double(r), 0.01);
            rec = buf;
            for (int k = 0; k < d; ++k) {
                const double x = k == 0   ? rad * std::cos(a)
                                 : k == 1 ? rad * std::sin(a)
                                          : 0.05 * std::cos(i * (k + 1.0));
                std::snprintf(buf, sizeof buf, "%8.3f", x);
                rec += buf;
            }
            f << rec << "\n";
        }
        for (int j = 0; j < r; ++j) {
            int yeas = 0;
            // Counted with the same rule that wrote votes.dat, so yeas and nays match that file.
            for (int i = 0; i < n; ++i) yeas += syntheticYea(i, j);
            // The multiplication scatters the angles over neighbouring roll calls. They stay
            // within -1.5 and 1.5, short of a right angle, so the first normal component is
            // positive.
            const double a = -1.5 + 3.0 * ((j * 7919) % r) / r;
            // The pair of vote codes alternates, 6 1 for even j and 1 6 for odd, so both
            // polarities occur.
            std::snprintf(buf, sizeof buf, "%5d%5d%4d%4d%4d%4d%4d%2d%2d%7.3f%7.3f", j + 1, j + 1,
                          yeas, n - yeas, (j * 7) % 40, yeas, n - yeas, j % 2 ? 1 : 6,
                          j % 2 ? 6 : 1, ((j * 37) % 100) / 100.0, ((j * 53) % 120) / 100.0 - 0.6);
            std::string rec = buf;
            for (int k = 0; k < d; ++k) {
                const double x = k == 0   ? std::cos(a)
                                 : k == 1 ? std::sin(a)
                                          : 0.01 * ((j + k) % 9) - 0.04;
                std::snprintf(buf, sizeof buf, "%7.3f", x);
                rec += buf;
            }
            f << rec << "\n";
        }
    }
}

}  // namespace zelk::testing
