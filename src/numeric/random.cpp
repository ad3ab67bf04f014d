// The random stream: seeded at set-up, drawn by the perturbation searches and the
// region extent.
#include "numeric/random.hpp"

#include <chrono>
#include <cmath>

namespace zelk {

namespace {
constexpr int64_t modulus = 2147483647;  // 2^31 - 1
constexpr int64_t multiplier = 16807;
}  // namespace

void RandomStream::seed(int64_t seed) {
    if (seed >= 1 && seed <= modulus - 1) {
        state_ = static_cast<int32_t>(seed);
        return;
    }
    // Any other seed: the state comes from the time of day (such a run cannot be
    // repeated from the reported seed).
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    int64_t s = ms % (24LL * 3600 * 1000) % (modulus - 1);
    state_ = static_cast<int32_t>(s + 1);
}

void RandomStream::jump(uint64_t count) {
    uint64_t power = 1;
    uint64_t base = multiplier;
    while (count > 0) {
        if (count & 1) power = power * base % modulus;
        base = base * base % modulus;
        count >>= 1;
    }
    state_ = static_cast<int32_t>(power * static_cast<uint64_t>(state_) % modulus);
}

float RandomStream::next() {
    state_ = static_cast<int32_t>((multiplier * state_) % modulus);
    // The largest single below 2^-31 keeps the deviate strictly below 1.
    static constexpr float scale = 0x1.fffffep-32f;
    return static_cast<float>(static_cast<double>(state_) * static_cast<double>(scale));
}

}  // namespace zelk
