#include <gtest/gtest.h>

#include "LibraryMachine.h"
#include "RememberedMachine.h"

namespace {

// A file whose header the test changes, counting how often it is read.
struct Header {
    std::optional<uint16_t> machine;
    bool certain = true;
    int reads = 0;
    auto Reader()
    {
        return [this] {
            ++reads;
            return MachineVerdict{machine, certain};
        };
    }
};

// Only what was read for certain is kept: a file that could not be opened or read may be a
// library for the other processor, and is looked at again at the next search.
TEST(RememberedMachine, TheHeaderIsReadOnceWhileTheFileStaysTheSameOnlyWhenItWasRead)
{
    const FileStamp stamp{4096, 10, 20};
    const struct {
        const char* name;
        MachineVerdict verdict;
        int reads;
    } cases[] = {
        {"an image", {MachineI386, true}, 1},
        {"read whole, no image", {std::nullopt, true}, 1},
        {"not opened or not read", {std::nullopt, false}, 3},
    };
    for (const auto& c : cases) {
        Header header{c.verdict.machine, c.verdict.certain};
        RememberedMachine remembered;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(remembered.Of(stamp, header.Reader()), c.verdict.machine) << c.name;
        EXPECT_EQ(header.reads, c.reads) << c.name;
    }
}

TEST(RememberedMachine, AFileThatCouldNotBeReadIsJudgedWhenItCanBe)
{
    const FileStamp stamp{4096, 10, 20};
    Header header{std::nullopt, false};
    RememberedMachine remembered;
    EXPECT_EQ(remembered.Of(stamp, header.Reader()), std::nullopt);
    header = Header{MachineAmd64, true, header.reads};
    EXPECT_EQ(remembered.Of(stamp, header.Reader()), MachineAmd64);
    EXPECT_EQ(remembered.Of(stamp, header.Reader()), MachineAmd64);
    EXPECT_EQ(header.reads, 2);
}

TEST(RememberedMachine, AnyChangeOfTheFileReadsItAgain)
{
    const FileStamp before{4096, 10, 20};
    const struct {
        const char* name;
        FileStamp after;
    } cases[] = {
        {"another size", {4097, 10, 20}},
        {"created again", {4096, 11, 20}},
        {"written", {4096, 10, 21}},
    };
    for (const auto& c : cases) {
        Header header{MachineAmd64};
        RememberedMachine remembered;
        EXPECT_EQ(remembered.Of(before, header.Reader()), MachineAmd64) << c.name;
        header.machine = MachineI386;
        EXPECT_EQ(remembered.Of(c.after, header.Reader()), MachineI386) << c.name;
        EXPECT_EQ(remembered.Of(c.after, header.Reader()), MachineI386) << c.name;
        EXPECT_EQ(header.reads, 2) << c.name;
    }
}

}  // namespace
