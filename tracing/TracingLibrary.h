// What the tracing library's entry points share with its DllMain (Windows only).
#pragma once

// At the end of the process, under the loader lock: the trace's lines still queued are written.
// Nothing when no call was ever traced.
void FlushTraceAtExit() noexcept;
