#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineQueue.h"

namespace {

struct Popped {
    std::string text;
    uint64_t droppedBefore;
    bool operator==(const Popped&) const = default;
};

std::vector<Popped> Drain(LineQueue& queue)
{
    std::vector<Popped> popped;
    while (!queue.Empty()) {
        const QueuedLine line = queue.Pop();
        popped.push_back({line.text, line.droppedBefore});
    }
    return popped;
}

// Past either bound a line is dropped, and the gap is counted on the next line that gets in,
// however long the queue stays full; room made by the writer lets lines in again.
TEST(LineQueue, DropsPastEitherBoundAndCountsTheGapOnTheNextLine)
{
    const struct {
        const char* name;
        size_t maxLines, maxBytes;
    } cases[] = {{"three lines", 3, 1000}, {"nine bytes", 1000, 9}};
    for (const auto& c : cases) {
        LineQueue queue(c.maxLines, c.maxBytes);
        EXPECT_TRUE(queue.Push("aaa", 1)) << c.name;
        EXPECT_TRUE(queue.Push("bbb", 2)) << c.name;
        EXPECT_TRUE(queue.Push("ccc", 1)) << c.name;
        EXPECT_FALSE(queue.Push("ddd", 1)) << c.name;
        EXPECT_FALSE(queue.Push("eee", 1)) << c.name;
        const QueuedLine first = queue.Pop();
        EXPECT_EQ(first.text, "aaa") << c.name;
        EXPECT_EQ(first.level, 1) << c.name;
        EXPECT_EQ(queue.Pop().level, 2) << c.name;
        EXPECT_TRUE(queue.Push("fff", 1)) << c.name;
        EXPECT_TRUE(queue.Push("ggg", 1)) << c.name;
        EXPECT_EQ(Drain(queue), (std::vector<Popped>{{"ccc", 0}, {"fff", 2}, {"ggg", 0}})) << c.name;
    }
}

TEST(LineQueue, ALineLargerThanTheWholeBoundIsDroppedAlone)
{
    LineQueue queue(10, 4);
    EXPECT_FALSE(queue.Push("too long", 1));
    EXPECT_TRUE(queue.Push("fits", 1));
    EXPECT_EQ(Drain(queue), (std::vector<Popped>{{"fits", 1}}));
}

}  // namespace
