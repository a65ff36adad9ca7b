#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FoldersOnTheWay.h"

namespace {

std::vector<std::u16string> Folders(const std::u16string& file)
{
    std::vector<std::u16string> folders;
    for (const size_t length : FoldersOnTheWay<char16_t>(file))
        folders.push_back(file.substr(0, length));
    return folders;
}

// The folders the writer creates and looks at for links: every one past the root, none of the
// root itself (a drive, or a server and its share), either separator.
TEST(FoldersOnTheWay, AreThoseBelowTheRoot)
{
    const struct {
        std::u16string file;
        std::vector<std::u16string> folders;
    } cases[] = {
        {u"C:\\trace.jsonl", {}},
        {u"C:\\Support\\trace.jsonl", {u"C:\\Support"}},
        {u"C:\\Support\\Norvane/felica\\trace.jsonl", {u"C:\\Support", u"C:\\Support\\Norvane", u"C:\\Support\\Norvane/felica"}},
        {u"\\\\server\\share\\trace.jsonl", {}},
        {u"\\\\server\\share\\logs\\trace.jsonl", {u"\\\\server\\share\\logs"}},
        {u"//server/share/logs/terminal 7/trace.jsonl", {u"//server/share/logs", u"//server/share/logs/terminal 7"}},
        {u"\\\\server", {}},
        {u"\\\\server\\share", {}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Folders(c.file), c.folders) << std::string(c.file.begin(), c.file.end());
}

}  // namespace
