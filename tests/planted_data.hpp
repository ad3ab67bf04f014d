// Planted data for the golden runs and the benchmarks: legislators and roll calls
// at known places.
#pragma once
// Planted roll-call data: legislators at known points in the unit ball, roll calls
// with known cutting planes, a share of votes flipped and a share missing. Used by
// the golden runs, the benchmarks and the checks of estimates against the truth.
// Deterministic from the seed alone (its own generator), so a data set can be made
// again anywhere.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zelk::testing {

struct PlantedSet {
    int legislators = 0, rollCalls = 0, dims = 0, idChars = 8;
    std::vector<double> points;   // legislators x dims, row by row
    std::vector<double> normals;  // rollCalls x dims, unit length
    std::vector<double> midpoints;
    std::vector<int> yeaAbove;  // 1 when the yea side is where x . n > c
    std::string votes;          // the vote file: id, then one code per roll call
};

struct PlantOptions {
    int legislators = 60, rollCalls = 150, dims = 2;
    uint64_t seed = 1;
    double flipShare = 0.05;     // votes put on the wrong side of their plane
    double missingShare = 0.05;  // votes recorded as 9 (no vote)
    int idChars = 8;
};

// A planted set's options from the words LEGISLATORS ROLLCALLS DIMS SEED, which the
// tools that plant take as argv[2] to argv[5].
inline PlantOptions plantOptionsFromWords(char** argv) {
    PlantOptions o;
    o.legislators = std::atoi(argv[2]);
    o.rollCalls = std::atoi(argv[3]);
    o.dims = std::atoi(argv[4]);
    o.seed = std::strtoull(argv[5], nullptr, 10);
    return o;
}

class PlantRandom {
  public:
    explicit PlantRandom(uint64_t seed)
        : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {  // splitmix64
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double normal() {  // Box-Muller, one of the pair
        const double u = 1.0 - uniform(), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

  private:
    uint64_t s_;
};

inline PlantedSet plantVotes(const PlantOptions& o) {
    PlantedSet p;
    p.legislators = o.legislators;
    p.rollCalls = o.rollCalls;
    p.dims = o.dims;
    p.idChars = o.idChars;
    PlantRandom rng(o.seed);
    const int d = o.dims;
    // Points uniform in the unit ball: a normal direction and a radius u^(1/d).
    for (int i = 0; i < o.legislators; ++i) {
        std::vector<double> g(static_cast<size_t>(d));
        double len = 0;
        for (double& x : g) {
            x = rng.normal();
            len += x * x;
        }
        len = std::sqrt(len);
        const double r = std::pow(rng.uniform(), 1.0 / d) * 0.95;
        for (double x : g) p.points.push_back(x / len * r);
    }
    for (int j = 0; j < o.rollCalls; ++j) {
        double len = 0;
        std::vector<double> n(static_cast<size_t>(d));
        for (double& x : n) {
            x = rng.normal();
            len += x * x;
        }
        len = std::sqrt(len);
        for (double x : n) p.normals.push_back(x / len);
        // Midpoints spread so that most roll calls have a real minority.
        p.midpoints.push_back((rng.uniform() * 2.0 - 1.0) * 0.7);
        p.yeaAbove.push_back(rng.uniform() < 0.5 ? 1 : 0);
    }
    char id[32];
    for (int i = 0; i < o.legislators; ++i) {
        std::snprintf(id, sizeof id, "P%04d", i + 1);
        std::string rec(id);
        rec.resize(static_cast<size_t>(o.idChars), ' ');
        for (int j = 0; j < o.rollCalls; ++j) {
            double s = 0;
            for (int k = 0; k < d; ++k)
                s += p.points[size_t(i * d + k)] * p.normals[size_t(j * d + k)];
            bool yea = (s > p.midpoints[size_t(j)]) == (p.yeaAbove[size_t(j)] == 1);
            const double u = rng.uniform();
            if (u < o.missingShare) {
                rec += '9';
                continue;
            }
            if (u < o.missingShare + o.flipShare) yea = !yea;
            rec += yea ? '1' : '6';
        }
        p.votes += rec + "\n";
    }
    return p;
}

// Control file for a planted set written as `voteFile`.
inline std::string plantedControl(const PlantedSet& p, const std::string& voteFile, int iterations,
                                  int minVotes = 10, const std::string& cutoff = " 0.025",
                                  int maxSharpenWindow = 5) {
    char line3[128], fmt[64], legFmt[64];
    std::snprintf(line3, sizeof line3, "%5d%5d%5d%5d%5d%5d%5d%6s%5d", p.dims, p.rollCalls,
                  iterations, p.idChars, 1, 1, minVotes, cutoff.c_str(), maxSharpenWindow);
    std::snprintf(fmt, sizeof fmt, "(%dA1,%dI1)", p.idChars, p.rollCalls);
    std::snprintf(legFmt, sizeof legFmt, "(I5,1X,%dA1,2I5,%dF8.3)", p.idChars, p.dims + 2);
    return voteFile + "\nPLANTED " + std::to_string(p.legislators) + " X " +
           std::to_string(p.rollCalls) + " IN " + std::to_string(p.dims) + " DIMENSIONS\n" + line3 +
           "\n" + fmt + "\n" + legFmt + "\n";
}

}  // namespace zelk::testing
