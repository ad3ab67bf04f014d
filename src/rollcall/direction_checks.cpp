// disc and the direction checks of the last iteration's roll-call pass.
#include "rollcall/direction_checks.hpp"

#include <algorithm>

namespace zelk {

namespace {

// Cosine and sine of 10 degrees.
constexpr float cos10 = 0.9848078f;
constexpr float sin10 = 0.1736482f;

}  // namespace

int disc(int j, const RollCallInputs& in, const float* pair, RollCallWorkspace& ws) {
    projectLegislators(in, pair + in.d, ws);
    return chooseProjected(in, j, ws).errors();
}

DirectionCounts directionChecks(int j, const RollCallInputs& in, const float* normal,
                                RollCallWorkspace& ws) {
    const int d = in.d;
    float* pair = ws.pair.data();
    DirectionCounts counts;
    counts.regression = disc(j, in, pair, ws);

    std::copy(pair + d, pair + 2 * d, pair);
    std::copy(normal, normal + d, pair + d);
    counts.normal = disc(j, in, pair, ws);

    // The unit regression direction now sits in the first half.
    const double u1 = pair[0];
    const double u2 = pair[1];
    std::copy(pair, pair + d, pair + d);
    pair[d] = static_cast<float>(static_cast<double>(cos10) * u1 - static_cast<double>(sin10) * u2);
    pair[d + 1] =
        static_cast<float>(static_cast<double>(sin10) * u1 + static_cast<double>(cos10) * u2);
    counts.turned = disc(j, in, pair, ws);
    return counts;
}

}  // namespace zelk
