// A test's own waits on a slow machine (tests only): the build's NORVANE_TEST_TIME_SCALE reaches
// each test program through its environment and stretches every wait that ends in a failure.
#pragma once

#include <windows.h>

#include <cwchar>

inline DWORD Scaled(DWORD milliseconds)
{
    wchar_t text[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"NORVANE_TEST_TIME_SCALE", text, 16);
    const unsigned long scale = length > 0 && length < 16 ? std::wcstoul(text, nullptr, 10) : 1;
    if (scale <= 1)
        return milliseconds;
    const unsigned long long scaled = static_cast<unsigned long long>(milliseconds) * scale;
    return scaled < INFINITE ? static_cast<DWORD>(scaled) : INFINITE - 1;
}
