#include "driver/run.hpp"

#include "driver/errors.hpp"

namespace zelk {

Run::Run(const RunOptions& options)
    : sinks(*options.console),
      clock(options.clock ? *options.clock : systemClock_),
      options_(options) {}

void Run::timingLine(const char* label) {
    static const RecordFormat format = RecordFormat::parse("(A10,I6,I7)");
    const int now = clock.cputim();
    sinks.write(Sink::Console, format, {label, now, now - previousMark_});
    previousMark_ = now;
}

int runZelk(const RunOptions& options) {
    try {
        Run run(options);
        return exitNormal;
    } catch (const RunError& e) {
        *options.errors << e.what() << '\n';
        return e.status();
    }
}

}  // namespace zelk
