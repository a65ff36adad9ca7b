// The settings beside an installed tracing library as tavrix-host shows and changes them. They
// are read by the tracing library's own parser and written by its own writer, so that what the
// tool says and what it leaves behind are what the library will trace by; a setting the tool
// does not change (the rollover size) is kept as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "TraceSettings.h"

struct TraceSettings {
    int level = 1;
    std::wstring file;  // empty: the tracing library's default, per user
    uint64_t rolloverBytes = trace_format::RolloverBytes;

    bool operator==(const TraceSettings&) const = default;
};

// From the settings file's bytes; defaults for what is missing or not understood, as the
// library takes them.
TraceSettings TraceSettingsOfText(std::string_view text);
TraceSettings TraceSettingsOf(const WrittenTraceSettings& written);
WrittenTraceSettings WrittenTraceSettingsOf(const TraceSettings& settings);
