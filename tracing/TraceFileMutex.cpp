/*
 * Upper-cases the path, treats '/' as '\', hashes it to sixteen lowercase hex digits and prefixes
 * a fixed session-local name.
 */
#include "TraceFileMutex.h"

#include <windows.h>

#include <cstdint>

std::wstring TraceFileMutexName(const std::wstring& path)
{
    std::wstring folded(path.size(), L'\0');
    // When the mapping returns another length, the path is hashed as it is, so then case matters.
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.c_str(), static_cast<int>(path.size()), folded.data(),
                     static_cast<int>(folded.size())) != static_cast<int>(path.size()))
        folded = path;
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : folded)
        hash = (hash ^ static_cast<uint16_t>(c == L'/' ? L'\\' : c)) * 1099511628211ull;
    std::wstring name = L"Local\\Norvane.Trace.";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += L"0123456789abcdef"[hash >> shift & 15];
    return name;
}
