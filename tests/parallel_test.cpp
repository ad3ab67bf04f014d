// The item sharing of the parallel passes: every item runs once on a worker of its
// own number range, and when items throw, the lowest one's exception comes back,
// as one thread running the items in order would throw it.
#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk {
namespace {

template <class Share>
void everyItemOnceAndLowestFailure(Share share, unsigned workers) {
    for (int count : {0, 1, 2, 7, 100, 1000}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        std::atomic<bool> badWorker{false};
        share(count, [&](int item, unsigned worker) {
            if (worker >= workers) badWorker = true;
            ++runs[item];
        });
        for (int i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << count << " " << i;
        EXPECT_FALSE(badWorker);
    }
    for (int round = 0; round < 20; ++round) {
        try {
            share(500, [&](int item, unsigned) {
                if (item == 137 || item == 400 || item == 499) {
                    throw std::runtime_error(std::to_string(item));
                }
            });
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "137");
        }
    }
}

TEST(Parallel, ItemsRunOnceAndTheLowestFailureIsReported) {
    for (unsigned workers : {1u, 2u, 4u, 9u}) {
        everyItemOnceAndLowestFailure(
            [workers](int count, auto&& body) { forEachItem(count, workers, body); }, workers);
        WorkerPool pool(workers);
        EXPECT_EQ(pool.size(), workers);
        everyItemOnceAndLowestFailure(
            [&pool](int count, auto&& body) { pool.forEach(count, body); }, workers);
    }
}

TEST(Parallel, WorkerCountZeroMeansTheCoresOfTheProcess) {
    EXPECT_GE(workerCount(0), 1u);
    EXPECT_EQ(workerCount(3), 3u);
}

}  // namespace
}  // namespace zelk
