// tavrix-host's view of the settings beside the tracing library: what the library reads, and
// what the tool writes back when it changes one setting.
#include <gtest/gtest.h>

#include <string>

#include "InstalledTraceSettings.h"

namespace {

TEST(InstalledTraceSettings, TheToolReadsWhatTheLibraryReads)
{
    const struct {
        const char* name;
        std::string text;
        TraceSettings shown;
    } cases[] = {
        {"as the tool writes it", "level=2\r\nfile=C:\\t.jsonl\r\n", {2, L"C:\\t.jsonl"}},
        {"a signature", "\xEF\xBB\xBFlevel=2\n", {2, L""}},
        {"blanks", " level = 2 \n file =\tC:\\t.jsonl\t\n", {2, L"C:\\t.jsonl"}},
        {"a path that is no UTF-8", "level=2\nfile=C:\\\x80.jsonl\n", {2, L""}},
        {"the default path written out", "file=%LOCALAPPDATA%\\Norvane\\felica-trace.jsonl\n", {1, L""}},
        {"a lower rollover", "rollover_bytes=4096\n", {1, L"", 4096}},
        {"too long for settings", "level=2\n" + std::string(MaxSettingsBytes, '\n'), {}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(TraceSettingsOfText(c.text) == c.shown) << c.name;
}

// "trace install --level" changes the level alone: a rollover size support set stays.
TEST(InstalledTraceSettings, AChangedSettingLeavesTheOthers)
{
    TraceSettings settings = TraceSettingsOfText("level=1\r\nfile=C:\\t.jsonl\r\nrollover_bytes=4096\r\n");
    settings.level = 2;
    const WrittenTraceSettings read = ParseTraceSettings(TraceSettingsText(WrittenTraceSettingsOf(settings)));
    EXPECT_EQ(read.level, 2);
    EXPECT_TRUE(read.file == u"C:\\t.jsonl");
    EXPECT_EQ(read.rolloverBytes, 4096u);
}

}  // namespace
