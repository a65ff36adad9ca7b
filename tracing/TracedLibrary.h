// The library that the tracing library stands in for: "felica.dll.traced" in its own folder
// (Windows only). Loaded on first need, never under the loader lock, and never unloaded: a call
// into it may still be running on another thread when the tracing library is told to go.
#pragma once

#include <windows.h>

#include <string>

#include "../reader/ReaderEntryPoints.h"

struct TracedBinding {
    ReaderEntryPoints entryPoints;  // those the library has; none when it did not load
    HMODULE module = nullptr;
    bool loaded = false;
    DWORD loadError = 0;
};

// The folder of the module holding this code, with a trailing backslash; empty when its path
// cannot be had.
std::wstring OwnFolder();

// Whether the library to stand in for is beside the tracing library (module) and can be loaded
// here: a file whose image header names this process's processor. Without one the tracing
// library refuses to load, so that the caller fails as it would with no library at all. Safe
// under the loader lock: it reads the file's header and loads nothing.
bool TracedLibraryCanLoad(HMODULE module) noexcept;

// The binding as it stands. With retry, a library that failed to load is tried again (at each
// initialize_library, so that one put in place later is found without restarting the host).
TracedBinding Traced(bool retry) noexcept;

// Why a call could not be forwarded: the library did not load, or lacks the entry point.
std::string NotForwardedReason(const TracedBinding& binding, const char* entryPoint);
