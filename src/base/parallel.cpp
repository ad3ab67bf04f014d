#include "base/parallel.hpp"

#include <sched.h>

namespace zelk {

unsigned workerCount(unsigned requested) {
    if (requested > 0) return requested;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int cores = CPU_COUNT(&mask);
        if (cores > 0) return static_cast<unsigned>(cores);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

}  // namespace zelk
