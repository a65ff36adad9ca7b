// The machine of a library file, read from its header once while the file stays the same. The
// binding searches at every read, and opening a file costs a hundred times what its attributes
// cost (under Wine 220-300 us against 3.4 us): the attributes tell whether the file changed.
// Only a certain verdict is kept: a file held for a moment without read sharing says nothing,
// and kept as a verdict it would hide a library for the other processor until the file changed.
#pragma once

#include <cstdint>
#include <optional>

#include "LibraryMachine.h"

// What the file system says of a file without opening it.
struct FileStamp {
    uint64_t size = 0;
    uint64_t created = 0;
    uint64_t written = 0;
    bool operator==(const FileStamp&) const = default;
};

class RememberedMachine {
public:
    // The file's machine as read(), which reads the header and gives a MachineVerdict, says it;
    // read() runs unless a certain verdict was given for this very stamp.
    template <typename Read>
    std::optional<uint16_t> Of(const FileStamp& stamp, Read read)
    {
        if (!certain_ || stamp_ != stamp) {
            const MachineVerdict verdict = read();
            machine_ = verdict.machine;
            stamp_ = stamp;
            certain_ = verdict.certain;
        }
        return machine_;
    }

private:
    bool certain_ = false;  // a verdict is kept for stamp_
    FileStamp stamp_;
    std::optional<uint16_t> machine_;
};
