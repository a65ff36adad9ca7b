// libFuzzer target that reads the tracing settings twice, as the tracing library reads them and
// as tavrix-host shows and changes them: any difference between the two is a finding. The
// settings tavrix-host writes back, changed or not, must read in the library as what it showed.
#include <cstdint>
#include <string_view>

#include "InstalledTraceSettings.h"
#include "TraceSettings.h"

namespace {

// The settings as the tracing library takes them from a file tavrix-host wrote.
TraceSettings AsTheLibraryReads(const TraceSettings& written)
{
    return TraceSettingsOf(ParseTraceSettings(TraceSettingsText(WrittenTraceSettingsOf(written))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const WrittenTraceSettings library = ParseTraceSettings(text);
    const TraceSettings shown = TraceSettingsOfText(text);

    if (shown.level != library.level || shown.rolloverBytes != library.rolloverBytes)
        __builtin_trap();
    if (shown.file.empty() ? library.file != DefaultTraceFile
                           : std::u16string(shown.file.begin(), shown.file.end()) != library.file)
        __builtin_trap();

    // "trace install" with nothing asked, with another level, with another file: what is
    // asked changes, and only that.
    if (!(AsTheLibraryReads(shown) == shown))
        __builtin_trap();
    TraceSettings changed = shown;
    changed.level = 3 - shown.level;
    if (!(AsTheLibraryReads(changed) == changed))
        __builtin_trap();
    changed.file = L"C:\\traces\\session.jsonl";
    if (!(AsTheLibraryReads(changed) == changed))
        __builtin_trap();
    return 0;
}
