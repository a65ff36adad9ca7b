/*
 * Converts between the tool's TraceSettings and the tracing library's WrittenTraceSettings,
 * copying level and rollover size as they are and mapping the library's default trace file to an
 * empty path and back.
 */
#include "InstalledTraceSettings.h"

TraceSettings TraceSettingsOfText(std::string_view text) { return TraceSettingsOf(ParseTraceSettings(text)); }

TraceSettings TraceSettingsOf(const WrittenTraceSettings& written)
{
    TraceSettings settings;
    settings.level = written.level;
    // A file equal to DefaultTraceFile leaves settings.file empty; any other name is copied
    // element by element into the wide string.
    if (written.file != DefaultTraceFile)
        settings.file.assign(written.file.begin(), written.file.end());
    settings.rolloverBytes = written.rolloverBytes;
    return settings;
}

WrittenTraceSettings WrittenTraceSettingsOf(const TraceSettings& settings)
{
    WrittenTraceSettings written;
    written.level = settings.level;
    // An empty path leaves written.file as WrittenTraceSettings sets it by default.
    if (!settings.file.empty())
        written.file.assign(settings.file.begin(), settings.file.end());
    written.rolloverBytes = settings.rolloverBytes;
    return written;
}
