// The clock a run reads: the local clock, or a fixed reading in the tests, and the
// run clock that times the stages.
#pragma once

namespace zelk {

// A reading of the local clock: date and time of day with hundredths.
struct ClockReading {
    int year = 0, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    int secondOfDay() const { return 3600 * hour + 60 * minute + second; }
};

// The local clock; a test may replace it with a fixed reading.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual ClockReading now() const;
};

// The run clock: the reading taken at the start of the run, from which `cputim`
// counts wall-clock seconds (time of day, so a run past midnight counts 86400 too few).
class RunClock {
  public:
    explicit RunClock(const Clock& clock) : clock_(&clock) {}
    void start(const ClockReading& reading) { start_ = reading; }
    const ClockReading& startReading() const { return start_; }
    ClockReading now() const { return clock_->now(); }
    // cputim: whole seconds elapsed since the start of the run.
    int cputim() const { return clock_->now().secondOfDay() - start_.secondOfDay(); }

  private:
    const Clock* clock_;
    ClockReading start_;
};

}  // namespace zelk
