// The name of the mutex by which the processes writing one trace file take turns (Windows only).
#pragma once

#include <string>

// Named for the path as the platform compares paths: without regard to case or to the kind of
// slash. In the session's own namespace.
std::wstring TraceFileMutexName(const std::wstring& path);
