// Which processor a library file on disk was built for (Windows only): its image header read
// with the file shared, so that a reader, an installer or the loader holding it does not stop
// the answer. Reads the header and nothing else, so it may run under the loader lock.
#pragma once

#include <cstdint>
#include <optional>

#include "LibraryMachine.h"

// The machine of a library file, from its image header; none when the header cannot be read
// or is no image header. The verdict also says whether it was read or only could not be.
MachineVerdict FileMachineVerdict(const wchar_t* path);
std::optional<uint16_t> FileMachine(const wchar_t* path);
