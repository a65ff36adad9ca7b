// Whether a registry key exists in this process's own view, or in the view of the other pointer
// size: on 64-bit Windows, where the other build of a server keeps its registration.
#pragma once

#include <windows.h>

#include <string>

inline bool RegistryKeyExists(HKEY root, const std::wstring& path, REGSAM view = 0)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// False where the process has no other view: a 32-bit process on 32-bit Windows reads its own
// view through KEY_WOW64_64KEY, and there is no other build to keep rows for.
inline bool RegistryKeyExistsInTheOtherView(HKEY root, const std::wstring& path)
{
    if (sizeof(void*) == 4) {
        BOOL wow64 = FALSE;
        if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
            return false;
    }
    return RegistryKeyExists(root, path, sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}
