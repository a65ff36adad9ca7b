/*
 * Hands each line from the calling thread to one writer thread: Append queues it under lock_ and
 * waits on written_ until doneLines_ reaches the line's number, while Write takes pending settings
 * and at most one line per turn, writes them outside the lock, then counts the line and wakes all
 * waiters. Without a writer thread, Begin and Append write through file_ directly.
 */
#include "QueuedTrace.h"

#include <mutex>  // std::lock_guard
#include <utility>
#include <vector>

void QueuedTrace::Begin(const TracingSettings& settings)
{
    level_ = settings.level;
    tracing_ = !settings.file.empty();
    {
        const std::lock_guard<Lock> guard(lock_);
        // The writer is started only on the first Begin; a failed start stays Failed, and every
        // later call writes directly.
        if (writer_ == Writer::NotStarted)
            writer_ = StartWriter() ? Writer::Running : Writer::Failed;
        if (writer_ == Writer::Running) {
            pending_ = settings;
            WakeConditionVariable(&queued_);
            return;
        }
    }
    file_.Begin(settings);
}

void QueuedTrace::Append(std::string line, int level)
{
    if (level > level_)
        return;
    {
        const std::lock_guard<Lock> guard(lock_);
        if (writer_ == Writer::Running) {
            if (!queue_.Push(std::move(line), level))
                return;
            // The writer pops in queue order and counts one per line, so the third line let in
            // waits until doneLines_ reaches 3.
            const uint64_t own = ++queuedLines_;
            WakeConditionVariable(&queued_);
            const ULONGLONG until = GetTickCount64() + WaitMilliseconds;
            // Once one call times out, stalled_ keeps later calls from waiting until the writer
            // finds the queue empty.
            while (!stalled_ && doneLines_ < own) {
                const ULONGLONG now = GetTickCount64();
                if (now >= until) {
                    stalled_ = true;
                    break;
                }
                SleepConditionVariableSRW(&written_, lock_.Native(), static_cast<DWORD>(until - now), 0);
            }
            return;
        }
    }
    // No thread could be had: the line is written here, as the call's own work.
    file_.Append(line);
}

void QueuedTrace::FlushAtExit() noexcept
{
    // A thread that ended holding lock_ leaves it held; waiting for it here would never return.
    if (!TryAcquireSRWLockExclusive(lock_.Native()))
        return;
    const std::lock_guard<Lock> guard(lock_, std::adopt_lock);
    if (writer_ != Writer::Running || (queue_.Empty() && !pending_))
        return;
    try {
        std::vector<QueuedLine> lines;
        while (!queue_.Empty())
            lines.push_back(queue_.Pop());
        file_.WriteAtExit(pending_, lines, level_);
    } catch (...) {
        // (the lines are lost, as they would have been)
    }
}

// Kept loaded for as long as the process runs: the thread runs its code to the end.
bool QueuedTrace::StartWriter()
{
    HMODULE own = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(&QueuedTrace::WriterThread), &own))
        return false;
    const HANDLE thread = CreateThread(nullptr, 0, &QueuedTrace::WriterThread, this, 0, nullptr);
    if (!thread)
        return false;
    CloseHandle(thread);
    return true;
}

DWORD WINAPI QueuedTrace::WriterThread(void* trace)
{
    static_cast<QueuedTrace*>(trace)->Write();
}

void QueuedTrace::Write()
{
    for (;;) {
        std::optional<TracingSettings> settings;
        std::optional<QueuedLine> line;
        {
            const std::lock_guard<Lock> guard(lock_);
            while (queue_.Empty() && !pending_)
                SleepConditionVariableSRW(&queued_, lock_.Native(), INFINITE, 0);
            settings.swap(pending_);
            if (!queue_.Empty())
                line = queue_.Pop();
        }
        try {
            if (settings)
                file_.Begin(*settings);
            if (line && line->droppedBefore)
                file_.Dropped(line->droppedBefore);
            // The level is checked again against the latest settings, so a line queued before the
            // level was lowered is not written, though its dropped count still is.
            if (line && line->level <= level_)
                file_.Append(line->text);
        } catch (...) {
            // (a line or a change of settings is lost, never the thread)
        }
        // A wake for settings alone moves no waiter's number.
        if (!line)
            continue;
        const std::lock_guard<Lock> guard(lock_);
        ++doneLines_;
        if (queue_.Empty())
            stalled_ = false;
        WakeAllConditionVariable(&written_);
    }
}
