// Appends lines to the trace file, shared by every process that traces to the same file (Windows
// only). Never in the way: whatever goes wrong, Append returns, and the calls it records go on
// unchanged.
//
// Each line goes out in one write to a handle that only appends, which Windows keeps whole
// against every other such write. Wine does not: there, two processes appending at once
// overwrite each other's lines. So the processes writing one file also take turns by a mutex
// named for it, held for the one write (or the rollover) alone; one that cannot be had in time
// is given up for these settings, and the platform's own appending is left to keep lines whole.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileHandle.h"
#include "LineQueue.h"
#include "Lock.h"
#include "SettingsFile.h"

class TraceWriter {
public:
    // At each initialize_library: the settings as they stand now. A trace that stopped tries
    // again, but says it stopped only once for the same settings and the same reason.
    void Begin(const TracingSettings& settings);

    // One whole line, ending with LF, in a single write.
    void Append(std::string_view line);

    // Says where lines are missing: so many were dropped before they could be written.
    void Dropped(uint64_t count);

    // At the end of the process, every other thread gone: the settings not taken yet, then the
    // lines still queued (those of a level above the one given left out), as Begin, Dropped and
    // Append would. Nothing when the lock cannot be had at once: a thread that ended holding it
    // left it held for good.
    void WriteAtExit(const std::optional<TracingSettings>& settings, const std::vector<QueuedLine>& lines, int level);

private:
    void BeginHeld(const TracingSettings& settings);
    std::string DroppedLine(uint64_t count) const;
    void AppendHeld(std::string_view line);
    bool OpenTrace();
    bool Stale() const;
    void RollOver();
    bool SameFileAtPath() const;
    void Stop(const std::string& reason);

    Lock lock_;
    TracingSettings settings_;
    FileHandle file_{nullptr};
    // A handle that shares no deletion (a viewer's on the older file, say) makes the rename of a
    // rollover fail; trying again at every line would cost a failed rename each time, and once
    // a read is enough.
    bool rolloverFailed_ = false;
    bool pathChecked_ = false;  // for links, since the last Begin
    std::string lastStop_;  // the reason of the stopped line written for these settings
    FileHandle fileMutex_{nullptr};  // (a mutex's handle closes as a file's does)
    bool fileMutexUsable_ = false;
    bool tracing_ = false;  // settings that name a file, and no stop since they came
};
