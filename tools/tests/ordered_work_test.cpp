// Tests of the ordered worker pool: results in item order for any number of jobs, and stopping.
#include "quorvel/tools/ordered_work.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// For one, two and five jobs alike, take receives each doubled result in the order its item was
// added.
TEST(OrderedWorkTest, ResultsComeInItemOrderForEveryNumberOfJobs) {
    for (unsigned jobs : {1u, 2u, 5u}) {
        std::vector<int> taken;
        // Returning true from take lets the pool go on handing over results.
        const auto take = [&](int&& result) {
            taken.push_back(result);
            return true;
        };
        OrderedWork<int, int> pool(jobs, [](const int& item) { return item * 2; });
        // add may already pass finished results to take, so the same callback serves both add and
        // finish.
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(pool.add(i, take));
        // finish hands over the remaining results and returns true because take never asked to
        // stop.
        EXPECT_TRUE(pool.finish(take));
        ASSERT_EQ(taken.size(), 1000u) << jobs;
        for (int i = 0; i < 1000; ++i) EXPECT_EQ(taken[static_cast<std::size_t>(i)], i * 2) << jobs;
    }
}

TEST(OrderedWorkTest, NothingIsTakenAfterTakeAsksToStop) {
    for (unsigned jobs : {1u, 3u}) {
        std::vector<int> taken;
        const auto take = [&](int&& result) {
            taken.push_back(result);
            // Returning false on result 40 stops the pool, so exactly the 41 results 0 through 40
            // are taken.
            return result != 40;
        };
        OrderedWork<int, int> pool(jobs, [](const int& item) { return item; });
        int added = 0;
        while (added < 10000 && pool.add(added, take)) ++added;
        // Once take has asked to stop, add returns false and so does finish, which ends the loop
        // well before 10000.
        EXPECT_FALSE(pool.finish(take));
        EXPECT_LT(added, 10000) << jobs;
        ASSERT_EQ(taken.size(), 41u) << jobs;
        EXPECT_EQ(taken.back(), 40);
    }
}

}  // namespace
}  // namespace quorvel
