// libFuzzer target for the settings file the tracing library reads inside every traced host's
// process: any bytes end in settings within their bounds, and the settings a tool writes back
// read as the same settings.
#include <cstdint>
#include <string_view>

#include "TraceSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const WrittenTraceSettings settings = ParseTraceSettings(text);
    if (settings.level != 1 && settings.level != 2)
        __builtin_trap();
    if (settings.rolloverBytes == 0 || settings.rolloverBytes > trace_format::RolloverBytes)
        __builtin_trap();
    // A path is text a file name can hold: no control character, no lone surrogate.
    const std::u16string& file = settings.file;
    if (file.empty() || (file != DefaultTraceFile && file.size() > size))
        __builtin_trap();
    for (size_t i = 0; i < file.size(); ++i) {
        const char16_t c = file[i];
        if (c < 0x20 || c == 0x7F)
            __builtin_trap();
        if (c >= 0xD800 && c <= 0xDBFF && (++i == file.size() || file[i] < 0xDC00 || file[i] > 0xDFFF))
            __builtin_trap();
        if (c >= 0xDC00 && c <= 0xDFFF)
            __builtin_trap();
    }
    if (size > MaxSettingsBytes && !(settings == WrittenTraceSettings()))
        __builtin_trap();
    IsFullWindowsPath(file);
    if (!(ParseTraceSettings(TraceSettingsText(settings)) == settings))
        __builtin_trap();
    return 0;
}
