/*
 * Opens the file with read, write and delete sharing and gives LibraryMachine a reader that reads
 * at explicit offsets. A file that cannot be opened gives the default verdict: no machine, not
 * certain.
 */
#include "LibraryFileMachine.h"

#include "FileHandle.h"

MachineVerdict FileMachineVerdict(const wchar_t* path)
{
    const FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return {};
    return LibraryMachine([&file](uint64_t offset, uint8_t* bytes, size_t count) -> std::optional<size_t> {
        size_t got = 0;
        while (got < count) {
            OVERLAPPED at{};
            // The 64-bit offset is split into halves: offset 0x100000040 gives Offset 0x40 and
            // OffsetHigh 1.
            at.Offset = static_cast<DWORD>(offset + got);
            at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
            DWORD read = 0;
            // Reading at or past the end fails with ERROR_HANDLE_EOF: that is the end, not a failure.
            if (!ReadFile(file.get(), bytes + got, static_cast<DWORD>(count - got), &read, &at))
                return GetLastError() == ERROR_HANDLE_EOF ? std::optional<size_t>(got) : std::nullopt;
            // A read of zero bytes also means the end, so the short count is returned as it
            // stands.
            if (read == 0)
                break;
            got += read;
        }
        return got;
    });
}

std::optional<uint16_t> FileMachine(const wchar_t* path)
{
    return FileMachineVerdict(path).machine;
}
