// The integrators' message reference (sdk/messages.md) against the control's own texts: every
// text an event's Message or a fault can carry must stand in it exactly, so that a support desk
// finds what it was shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ReaderErrorMessages.h"

namespace {

const std::filesystem::path Top = NORVANE_SOURCE_DIR;

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Utf8(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The table row of a reader error code: "| 1017 (0x3f9) | ..." and nothing else on its line.
std::string RowOf(const std::string& reference, int32_t code)
{
    std::ostringstream start;
    start << "| " << code << " (0x" << std::hex << code << ") |";
    const size_t at = reference.find("\n" + start.str());
    if (at == std::string::npos)
        return {};
    return reference.substr(at + 1, reference.find('\n', at + 1) - at - 1);
}

// A string literal of a source file, as the program holds it (escapes undone), and the code
// between it and the literal before.
struct Literal {
    std::string text;
    std::string codeBefore;
    bool wide;  // u"", L"", U"": the components' own texts are wide
};

// Every string literal of a C++ source, comments and character literals passed over.
std::vector<Literal> Literals(const std::string& source)
{
    std::vector<Literal> literals;
    std::string code;
    for (size_t i = 0; i < source.size();) {
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (source.compare(i, 2, "/*") == 0) {
            const size_t close = source.find("*/", i + 2);
            i = close == std::string::npos ? source.size() : close + 2;
        } else if (source[i] == '\'') {
            for (++i; i < source.size() && source[i] != '\''; ++i)
                if (source[i] == '\\')
                    ++i;
            ++i;
        } else if (source[i] == '"') {
            const bool raw = i > 0 && source[i - 1] == 'R';
            size_t prefix = i - (raw ? 1 : 0);
            while (prefix > 0 && (source[prefix - 1] == 'u' || source[prefix - 1] == 'L' || source[prefix - 1] == 'U' ||
                                  source[prefix - 1] == '8'))
                --prefix;
            const std::string prefixText = source.substr(prefix, i - prefix);
            Literal literal{"", code, prefixText.find_first_of("uLU") != std::string::npos};
            if (raw) {
                const size_t open = source.find('(', i);
                const std::string end = ")" + source.substr(i + 1, open - i - 1) + "\"";
                const size_t close = source.find(end, open);
                literal.text = source.substr(open + 1, close - open - 1);
                i = close + end.size();
            } else {
                for (++i; i < source.size() && source[i] != '"'; ++i) {
                    if (source[i] == '\\' && i + 1 < source.size()) {
                        const char c = source[++i];
                        literal.text += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
                    } else {
                        literal.text += source[i];
                    }
                }
                ++i;
            }
            literals.push_back(literal);
            code.clear();
        } else {
            code += source[i++];
        }
    }
    return literals;
}

// The parts of a text that a reader of the page looks for: the text split where a printf format
// or a line end stands, each part without its surrounding blanks; parts that hold no word (a
// separator, a digit table) and paths of the registry or of files are no texts.
std::vector<std::string> Parts(const std::string& text)
{
    static const std::regex split(R"(%[-0-9.]*l*[sdxXu]|\n)");
    std::vector<std::string> parts;
    for (std::sregex_token_iterator part(text.begin(), text.end(), split, -1), end; part != end; ++part) {
        std::string piece = *part;
        piece.erase(0, piece.find_first_not_of(" "));
        piece.erase(piece.find_last_not_of(" ") + 1);
        const bool word = std::regex_search(piece, std::regex("[A-Za-z]{3}")) ||
                          std::any_of(piece.begin(), piece.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (word && piece.find('\\') == std::string::npos)
            parts.push_back(piece);
    }
    return parts;
}

std::vector<std::filesystem::path> Sources(const std::vector<std::string>& folders)
{
    std::vector<std::filesystem::path> files;
    for (const std::string& folder : folders)
        for (const auto& entry : std::filesystem::directory_iterator(Top / folder))
            if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h")
                files.push_back(entry.path());
    return files;
}

// Names the components hand to Windows or to COM, never shown as a message: registry values,
// class and stream names, switches, font and member names, and the static assertions' texts.
const std::set<std::string> NotMessages = {
    "Tahoma", "TTavrix", "QivParkingWindow", "ControlObject", "CONTROLSAVESTREAM", "OLEAUT32.DLL", "InprocServer32",
    "ThreadingModel", "Apartment", "Free", "Both", "Neutral", "Version", "user", "AUTOMATION", "EMBEDDING",
    "REGSERVER", "UNREGSERVER", "REGSERVERPERUSER", "UNREGSERVERPERUSER", "Tavrix.Tavrix", "Norvane.CardReader",
    "Norvane Card Reader", "Type Library", "ICardReader", "EDY", "Read_Card", "64-bit", "32-bit", "0123456789ABCDEF",
    "one name per member of ReaderEntryPoints",
    "bad function call",  // a runtime's exception text: it reaches a caller as a fault without text
};

// Every text the control and the reader object can give a person or a caller: each wide literal
// (their texts are UTF-16), and each narrow one that reads as words (texts built from narrow
// pieces, as the stored form's faults are). The reader library's table is checked by its codes.
std::vector<std::string> ComponentTexts()
{
    std::vector<std::string> texts;
    for (const auto& file : Sources({"control", "server", "reader", "base", "cardreader"})) {
        if (file.filename() == "ReaderErrorMessages.cpp")
            continue;
        for (const Literal& literal : Literals(FileText(file))) {
            if (!literal.wide && literal.text.find(' ') == std::string::npos)
                continue;
            for (const std::string& part : Parts(literal.text))
                if (!NotMessages.count(part))
                    texts.push_back(part);
        }
    }
    return texts;
}

// Every text tavrix-host prints as a refusal, a fault or a remark on a trace: the literals of each
// statement that prints or refuses, up to the statement's end.
std::vector<std::string> HostTexts()
{
    static const std::regex says(R"(Refuse\(|Refusal\{|Print\(stderr|Write\(stderr|\"fault\\\"|warnings?\.push_back\()");
    std::vector<std::string> texts;
    std::vector<std::filesystem::path> files = Sources({"tools/tavrix-host"});
    files.push_back(Top / "tracing" / "TraceScenario.cpp");
    files.push_back(Top / "tracing" / "TraceRecords.cpp");
    for (const auto& file : files) {
        bool inStatement = false;
        for (const Literal& literal : Literals(FileText(file))) {
            if (literal.codeBefore.find(';') != std::string::npos || literal.codeBefore.find('{') != std::string::npos)
                inStatement = false;
            inStatement = inStatement || std::regex_search(literal.codeBefore, says) ||
                          (literal.text.rfind("{\"fault\"", 0) == 0);
            if (inStatement)
                for (const std::string& part : Parts(literal.text))
                    texts.push_back(part);
        }
    }
    return texts;
}

}  // namespace

TEST(MessageReference, EveryReaderErrorCodeHasItsRowWithTheExactText)
{
    const std::string reference = FileText(Top / "sdk" / "messages.md");
    ASSERT_FALSE(reference.empty());
    for (int32_t code = FirstReaderErrorCode; code <= LastReaderErrorCode; ++code) {
        const std::string row = RowOf(reference, code);
        ASSERT_FALSE(row.empty()) << "no row for code " << code;
        const std::string text = Utf8(ReaderErrorMessage(code));
        const std::string shown = text.empty() ? "| (empty) |" : "| \"" + text + "\" |";
        const size_t at = row.find(shown);
        ASSERT_NE(at, std::string::npos) << "code " << code << ": " << row;
        // One more cell, the meaning in English, and the row ends.
        const std::string meaning = row.substr(at + shown.size());
        EXPECT_TRUE(meaning.size() > 4 && meaning.find('|') == meaning.size() - 1)
            << "code " << code << " wants its meaning: " << row;
    }
    // A code outside the table comes as "Error Code=<n>".
    EXPECT_EQ(Utf8(ReaderErrorMessage(1098)), "Error Code=1098");
    EXPECT_NE(reference.find("\"Error Code=\" and a decimal number"), std::string::npos);
}

TEST(MessageReference, EveryTextOfTheControlAndTheReaderObjectIsExplained)
{
    const std::string reference = FileText(Top / "sdk" / "messages.md");
    const std::vector<std::string> texts = ComponentTexts();
    // The read's own, the missing library, the bad arguments, registration, the message box, the
    // reader object's: a scan that found fewer has stopped seeing the sources.
    EXPECT_GE(texts.size(), 40u);
    for (const std::string& text : texts)
        EXPECT_NE(reference.find(text), std::string::npos) << "not in sdk/messages.md: \"" << text << "\"";
}

TEST(MessageReference, EveryTextTavrixHostPrintsIsExplained)
{
    const std::string reference = FileText(Top / "sdk" / "messages.md");
    const std::vector<std::string> texts = HostTexts();
    EXPECT_GE(texts.size(), 25u);
    for (const std::string& text : texts)
        EXPECT_NE(reference.find(text), std::string::npos) << "not in sdk/messages.md: \"" << text << "\"";
}

// The scan itself: a text added in any of the ways the sources write one is found.
TEST(MessageReference, TheScanFindsTextsHoweverTheyAreWritten)
{
    const std::string source = R"src(
        // u"a comment is no text"
        throw Fault(u"first text");  /* "nor is this" */
        const char quote = '"';
        Print(stderr, "second text: %s\n", name);
        message = L"third %s text";
        x = R"(raw text here)";
    )src";
    std::vector<std::string> found;
    for (const Literal& literal : Literals(source))
        for (const std::string& part : Parts(literal.text))
            found.push_back(part);
    EXPECT_EQ(found, (std::vector<std::string>{"first text", "second text:", "third", "text", "raw text here"}));
}
