// The lines on their way from the calls to the trace's writer, in the order the calls ended.
// Bounded, so that a writer that cannot keep up (a file on a share that stopped answering) costs
// no more than a fixed amount of memory: past the bound a line is dropped and counted, and the
// count goes with the next line that is queued, to be said where the gap is. Its owner locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

struct QueuedLine {
    std::string text;
    int level = 1;
    uint64_t droppedBefore = 0;  // lines dropped between the one before and this one
};

class LineQueue {
public:
    LineQueue(size_t maxLines, size_t maxBytes) : maxLines_(maxLines), maxBytes_(maxBytes) {}

    // False when the line was dropped: the queue holds as many lines or bytes as it may.
    bool Push(std::string text, int level);
    bool Empty() const { return lines_.empty(); }
    // The oldest line; the queue must not be empty.
    QueuedLine Pop();

private:
    size_t maxLines_, maxBytes_;
    std::deque<QueuedLine> lines_;
    size_t bytes_ = 0;
    uint64_t dropped_ = 0;  // since the last line queued
};
