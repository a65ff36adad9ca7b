// How a host asks one of our servers for per-user registration: the command line of DllInstall
// ("user", as regsvr32 /n /i:user passes it) and the switches on the host's own command line,
// which a packager's registration host carries when it calls plain DllRegisterServer.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "HostSwitches.h"

// "user" with only the letters A to Z folded; the whole text must match.
inline bool IsUserInstall(LPCWSTR commandLine)
{
    if (!commandLine)
        return false;
    const wchar_t* word = L"user";
    for (size_t i = 0; i < 4; ++i) {
        wchar_t c = commandLine[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != word[i])
            return false;
    }
    return commandLine[4] == L'\0';
}

// The preset the switches on this process's command line give, or nothing without any.
inline std::optional<bool> PerUserFromProcessSwitches()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return std::nullopt;
    std::vector<std::u16string> texts;
    for (int i = 1; i < count; ++i)
        texts.emplace_back(arguments[i], arguments[i] + std::wcslen(arguments[i]));
    LocalFree(arguments);
    return PerUserRegistrationFromSwitches(texts);
}
