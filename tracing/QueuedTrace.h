// The trace as the calls see it (Windows only): each call hands its line to a writer thread of
// the trace's own, so that a trace file slow to take it (a share that stopped answering, a
// mutex another process keeps) holds no read. A call waits for its own line to be written at
// most WaitMilliseconds; once a wait has run out, no call waits again until the writer has caught
// up, so a stall adds that bound to one call, not to each. Lines that find the queue full are
// dropped, and the trace says how many, where they are missing.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "LineQueue.h"
#include "Lock.h"
#include "SettingsFile.h"
#include "TraceWriter.h"

class QueuedTrace {
public:
    static constexpr DWORD WaitMilliseconds = 250;
    static constexpr size_t MaxQueuedLines = 1024;
    static constexpr size_t MaxQueuedBytes = 1 << 20;

    // At each initialize_library: the settings as they stand now, which the writer takes before
    // the next line it writes.
    void Begin(const TracingSettings& settings);

    // Whether lines are wanted at all, and at which level, by the latest settings.
    bool Tracing() const { return tracing_; }
    int Level() const { return level_; }

    // One whole line formed at that level; none is written once the settings hold a lower one.
    void Append(std::string line, int level);

    // At the end of the process (under the loader lock, the writer thread gone with every other):
    // the lines still queued are written, which a process that ends while its writer is behind
    // would otherwise lose. Nothing when a thread ended while holding what that needs.
    void FlushAtExit() noexcept;

private:
    enum class Writer { NotStarted, Running, Failed };

    bool StartWriter();
    static DWORD WINAPI WriterThread(void* trace);
    [[noreturn]] void Write();

    Lock lock_;  // for all below but file_, which the writer thread alone uses once it runs
    CONDITION_VARIABLE queued_ = CONDITION_VARIABLE_INIT, written_ = CONDITION_VARIABLE_INIT;
    LineQueue queue_{MaxQueuedLines, MaxQueuedBytes};
    std::optional<TracingSettings> pending_;
    uint64_t queuedLines_ = 0, doneLines_ = 0;  // lines let into the queue; of those, written or given up
    bool stalled_ = false;
    Writer writer_ = Writer::NotStarted;
    TraceWriter file_;
    std::atomic<bool> tracing_ = false;
    std::atomic<int> level_ = 1;
};
