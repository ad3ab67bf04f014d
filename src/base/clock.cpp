// The local clock and the run clock: the readings of the start and closing lines
// and the timing lines. Read at set-up and after each stage.
#include "base/clock.hpp"

#include <chrono>
#include <ctime>

namespace zelk {

ClockReading Clock::now() const {
    const auto t = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    ClockReading r;
    r.year = local.tm_year + 1900;
    r.month = local.tm_mon + 1;
    r.day = local.tm_mday;
    r.hour = local.tm_hour;
    r.minute = local.tm_min;
    r.second = local.tm_sec;
    r.hundredths = static_cast<int>(ms / 10);
    return r;
}

}  // namespace zelk
