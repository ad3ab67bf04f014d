// A small legislator-side fixture for the tests: planes, votes and scratch report
// sinks.
#pragma once

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "base/report.hpp"
#include "base/tables.hpp"
#include "legislator/normal_inverse.hpp"
#include "legislator/plane_set.hpp"
#include "test_support.hpp"

namespace zelk::testing {

// The report files in a scratch directory and the console in a string.
struct ScratchSinks {
    ScratchSinks() : sinks(console) { sinks.open(dir.path()); }
    std::string file(const char* name) {
        sinks.flush();
        return readFile(dir.path() / name);
    }
    std::vector<std::string> log() { return lines(file("ZELK23.DAT")); }
    std::vector<std::string> summary() { return lines(file("ZELK21.DAT")); }
    std::vector<std::string> results() { return lines(file("ZELK25.DAT")); }
    std::vector<std::string> consoleLines() { return lines(console.str()); }

    TempDir dir;
    std::ostringstream console;
    ReportSinks sinks;
};

// Hand-built planes for one legislator: each roll call a normal, a midpoint, the
// legislator's vote (0 for none) and the codes below and above.
struct PlaneFixture {
    explicit PlaneFixture(int d) { planes.dims = d; }

    PlaneFixture& add(std::initializer_list<float> normal, float c, int vote, int below = 1,
                      int above = 6) {
        planes.normal.insert(planes.normal.end(), normal.begin(), normal.end());
        planes.midpoint.push_back(c);
        planes.codeBelow.push_back(below);
        planes.codeAbove.push_back(above);
        votes.push_back(vote);
        return *this;
    }
    int rollCalls() const { return static_cast<int>(planes.midpoint.size()); }

    // The planes with their normals' pseudo-inverse (the normals must span the space
    // well enough for no " INVERSE MATRIX ERROR" line).
    PlaneSet set() {
        const int d = planes.dims;
        const int r = rollCalls();
        inverse.assign(static_cast<size_t>(d) * r, 0.0f);
        std::ostringstream console;
        ReportSinks quiet(console);
        NormalInverseWorkspace ws(d);
        zvecinv(planes, r, d, inverse.data(), quiet, ws);
        PlaneSet s;
        s.planes = &planes;
        s.normalPseudoInverse = inverse.data();
        s.nRollCalls = r;
        s.nDims = d;
        return s;
    }

    RollCallPlanes planes;
    std::vector<int32_t> votes;
    std::vector<float> inverse;
};

}  // namespace zelk::testing
