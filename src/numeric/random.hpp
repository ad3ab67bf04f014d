#pragma once

#include <cstdint>

namespace zelk {

// The run's one stream of uniform deviates: the minimal standard generator of
// Park and Miller, x <- 16807 x mod (2^31 - 1). A seed from 1 to 2147483646 becomes
// the state; any other seed takes the state from the time of day.
class RandomStream {
  public:
    RandomStream() = default;
    // rnset
    void seed(int64_t seed);
    // rnunf: the next deviate, x scaled by the largest single below 2^-31, strictly
    // between 0 and 1.
    float next();
    int32_t state() const { return state_; }

  private:
    int32_t state_ = 1;
};

}  // namespace zelk
