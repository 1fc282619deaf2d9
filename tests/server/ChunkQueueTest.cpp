/*
 * Checks that ChunkQueue hands back shared string chunks in first-in, first-out order and drops
 * its hold on each one it lets go. The first test pushes and pops in rounds of different sizes,
 * checking size, front and indexed access after every round. The second counts the owners of one
 * shared chunk to see that pop_front and clear release the queue's copies.
 */
#include "http/ChunkQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::server {
namespace {

// Each chunk holds the decimal text of its sequence number, so chunk 12 reads "12" and the order
// can be checked by comparing strings.
EventChunk chunk(int n) {
    return std::make_shared<const std::string>(std::to_string(n));
}

// A slow client's backlog grows and drains in every rhythm; the queue keeps the order and
// gives back the memory of what was written.
TEST(ChunkQueueTest, KeepsTheOrderWhileTheFrontIsWrittenInBatches) {
    struct Case {
        int pushesPerRound;
        int popsPerRound;
    };
    // With {200, 1} the backlog grows by 199 each round, reaching 9950 chunks after 50 rounds.
    // With {1, 1} and {64, 64} it is empty after every round, and the final loop drains whatever
    // is left.
    const Case cases[] = {{1, 1}, {3, 2}, {200, 1}, {100, 99}, {64, 64}};
    for (const Case& c : cases) {
        ChunkQueue queue;
        int pushed = 0, popped = 0;
        for (int round = 0; round < 50; ++round) {
            for (int i = 0; i < c.pushesPerRound; ++i) {
                queue.push_back(chunk(pushed++));
            }
            for (int i = 0; i < c.popsPerRound && !queue.empty(); ++i) {
                ASSERT_EQ(*queue.front(), std::to_string(popped)) << c.pushesPerRound;
                queue.pop_front();
                ++popped;
            }
            ASSERT_EQ(queue.size(), static_cast<std::size_t>(pushed - popped));
            for (std::size_t i = 0; i < queue.size(); ++i) {
                ASSERT_EQ(*queue[i], std::to_string(popped + static_cast<int>(i)));
            }
        }
        while (!queue.empty()) {
            ASSERT_EQ(*queue.front(), std::to_string(popped++));
            queue.pop_front();
        }
        EXPECT_EQ(popped, pushed);
    }
}

TEST(ChunkQueueTest, WrittenEventsAreReleased) {
    ChunkQueue queue;
    const EventChunk shared = chunk(7);
    for (int i = 0; i < 100; ++i) {
        queue.push_back(shared);
    }
    // Ninety-nine copies in the queue plus `shared` itself give 100. After 60 pops, 40 remain.
    EXPECT_EQ(shared.use_count(), 101);
    for (int i = 0; i < 60; ++i) {
        queue.pop_front();
    }
    EXPECT_EQ(shared.use_count(), 41);
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(shared.use_count(), 1);
}

} // namespace
} // namespace kestrova::server
