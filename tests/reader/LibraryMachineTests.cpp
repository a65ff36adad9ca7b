/*
 * Tests LibraryMachine, which judges a file's processor through a read callback and returns a
 * verdict: the machine, if any, and whether the bytes could be read at all. VerdictOn serves an
 * in-memory file through that callback and can make reads fail past a chosen offset, and Image
 * builds the smallest header the tests need. Files read whole that are not images give no machine
 * with certainty; failed reads give no machine and no certainty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "LibraryMachine.h"

namespace {

// A file held in memory, read as the binding reads one: short reads at the end. Reading
// fails from failAt on.
MachineVerdict VerdictOn(const std::vector<uint8_t>& file, uint64_t failAt = UINT64_MAX)
{
    return LibraryMachine([&file, failAt](uint64_t offset, uint8_t* bytes, size_t count) -> std::optional<size_t> {
        // A read ending past failAt fails: with failAt 0x84, bytes 0x80 to 0x83 read, but any read
        // touching 0x84 does not.
        if (offset + count > failAt)
            return std::nullopt;
        if (offset >= file.size())
            return 0;
        const size_t n = std::min<size_t>(count, file.size() - offset);
        std::memcpy(bytes, file.data() + offset, n);
        return n;
    });
}

std::optional<uint16_t> MachineOf(const std::vector<uint8_t>& file)
{
    const MachineVerdict verdict = VerdictOn(file);
    EXPECT_TRUE(verdict.certain);
    return verdict.machine;
}

// "MZ", the signature's offset at 0x3C, and "PE\0\0" with the machine there.
std::vector<uint8_t> Image(uint32_t signatureAt, uint16_t machine)
{
    // Four signature bytes plus the 20-byte file header; signatureAt must be at least 0x40 so the
    // offset field at 0x3C fits and stays apart from the signature.
    std::vector<uint8_t> file(signatureAt + 24);
    file[0] = 'M';
    file[1] = 'Z';
    std::memcpy(&file[0x3C], &signatureAt, 4);
    std::memcpy(&file[signatureAt], "PE\0\0", 4);
    std::memcpy(&file[signatureAt + 4], &machine, 2);
    return file;
}

TEST(LibraryMachine, ReadsTheMachineOfAnImage)
{
    EXPECT_EQ(MachineOf(Image(0x80, MachineI386)), MachineI386);
    EXPECT_EQ(MachineOf(Image(0x100, MachineAmd64)), MachineAmd64);
    // A machine without a named constant is still reported as read, not filtered out.
    EXPECT_EQ(MachineOf(Image(0x40, 0xAA64)), 0xAA64);
}

TEST(LibraryMachine, NoMachineForWhatIsNoImage)
{
    std::vector<uint8_t> notMz = Image(0x80, MachineI386);
    notMz[1] = 'X';
    std::vector<uint8_t> notPe = Image(0x80, MachineI386);
    notPe[0x81] = 'X';
    std::vector<uint8_t> pointsPastTheEnd = Image(0x80, MachineI386);
    const uint32_t far = 0xFFFFFFF0;
    std::memcpy(&pointsPastTheEnd[0x3C], &far, 4);
    std::vector<uint8_t> cutInTheHeader = Image(0x80, MachineI386);
    // Keeps the signature at 0x80 to 0x83 and only one byte of the two-byte machine.
    cutInTheHeader.resize(0x85);

    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"shorter than the DOS header", {'M', 'Z', 0, 0}},
        {"no MZ", notMz},
        {"no PE signature", notPe},
        {"signature offset past the end", pointsPastTheEnd},
        {"cut inside the file header", cutInTheHeader},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MachineOf(c.file), std::nullopt) << c.name;
}

// A header that could not be read says nothing of the file, whatever the bytes before it.
TEST(LibraryMachine, AHeaderThatCannotBeReadIsNoVerdict)
{
    const struct {
        const char* name;
        uint64_t failAt;
    } cases[] = {
        {"not even the DOS header", 0},
        {"the DOS header, not the signature", 0x40},
        {"the signature, not the machine", 0x84},
    };
    for (const auto& c : cases) {
        const MachineVerdict verdict = VerdictOn(Image(0x80, MachineAmd64), c.failAt);
        EXPECT_FALSE(verdict.certain) << c.name;
        EXPECT_EQ(verdict.machine, std::nullopt) << c.name;
    }
}

}  // namespace
