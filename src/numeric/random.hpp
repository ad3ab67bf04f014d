// The random stream of a run: the uniform deviates of the perturbation searches and
// the region extent, drawn in a fixed order so that a seed repeats a run.
#pragma once

#include <cstdint>

namespace zelk {

// The run's one stream of uniform deviates: the minimal standard generator of
// Park and Miller, x <- 16807 x mod (2^31 - 1). A seed from 1 to 2147483646 becomes
// the state; any other seed takes the state from the time of day.
class RandomStream {
  public:
    RandomStream() = default;
    // Sets the state from a seed (see above).
    void seed(int64_t seed);
    // The next deviate, x scaled by the largest single below 2^-31, strictly
    // between 0 and 1.
    float next();
    // The state after `count` more deviates, without drawing them: the state is
    // multiplied by 16807^count mod (2^31 - 1), the power by square-and-multiply.
    // A pass whose items each draw a fixed number of deviates gives item k a copy of
    // the stream jumped to its offset, and draws the same deviates in any order.
    void jump(uint64_t count);
    // A copy of this stream jumped ahead by `count`.
    RandomStream jumped(uint64_t count) const {
        RandomStream s = *this;
        s.jump(count);
        return s;
    }
    int32_t state() const { return state_; }

  private:
    int32_t state_ = 1;
};

}  // namespace zelk
