/*
 * Implements the bounded queue; a push past either bound is counted, and the count rides on the
 * next line accepted.
 */
#include "LineQueue.h"

#include <utility>

bool LineQueue::Push(std::string text, int level)
{
    // bytes_ never exceeds maxBytes_, so the subtraction cannot wrap.
    if (lines_.size() >= maxLines_ || text.size() > maxBytes_ - bytes_) {
        ++dropped_;
        return false;
    }
    bytes_ += text.size();
    lines_.push_back({std::move(text), level, dropped_});
    dropped_ = 0;
    return true;
}

QueuedLine LineQueue::Pop()
{
    QueuedLine line = std::move(lines_.front());
    lines_.pop_front();
    bytes_ -= line.text.size();
    return line;
}
