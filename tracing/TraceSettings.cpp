/*
 * Parses the settings text line by line into WrittenTraceSettings, each key checked on its own so
 * that a bad value leaves only that setting at its default; a later line for the same key
 * overrides an earlier one. File values are decoded from UTF-8 into UTF-16, and TraceSettingsText
 * writes settings back, keeping only a path the parser reads back unchanged.
 */
#include "TraceSettings.h"

#include <optional>

namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A trailing '\r' is trimmed so that CR LF lines parse like LF lines.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Strict UTF-8: an overlong form, a surrogate or a control character makes no path.
std::optional<std::u16string> PathText(std::string_view utf8)
{
    std::u16string text;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // A continuation byte or a byte from 0xF8 up as lead gives length 0 and rejects the whole
        // path.
        const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                            : (lead & 0xF8) == 0xF0   ? 4
                                                                      : 0;
        if (length == 0 || i + length > utf8.size())
            return std::nullopt;
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            point = point << 6 | (next & 0x3F);
        }
        // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below 0x80.
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) || point < 0x20 ||
            point == 0x7F)
            return std::nullopt;
        // A point above the BMP becomes a pair: U+1F600 gives 0xD83D then 0xDE00.
        if (point >= 0x10000) {
            text += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(point);
        }
        i += length;
    }
    return text;
}

std::optional<uint64_t> Count(std::string_view digits)
{
    // Nineteen digits at most keep value * 10 + digit within uint64_t.
    if (digits.empty() || digits.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// UTF-8 of UTF-16; nothing for a lone surrogate.
std::optional<std::string> Utf8(std::u16string_view text)
{
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        // Only a high surrogate directly followed by a low one is combined; anything else rejects
        // the text.
        if (point >= 0xD800 && point <= 0xDFFF) {
            if (point > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (point < 0x80) {
            utf8 += static_cast<char>(point);
        } else if (point < 0x800) {
            utf8 += static_cast<char>(0xC0 | point >> 6);
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            utf8 += static_cast<char>(0xE0 | point >> 12);
            utf8 += static_cast<char>(0x80 | (point >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | point >> 18);
            utf8 += static_cast<char>(0x80 | (point >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (point >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

WrittenTraceSettings ParseTraceSettings(std::string_view text)
{
    WrittenTraceSettings settings;
    // An overlong text gives every default rather than a partial parse.
    if (text.size() > MaxSettingsBytes)
        return settings;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without '\n' is taken whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = Trimmed(line.substr(0, equals)), value = Trimmed(line.substr(equals + 1));
        if (key == "level" && (value == "1" || value == "2")) {
            settings.level = value[0] - '0';
        } else if (key == "file" && !value.empty()) {
            if (std::optional<std::u16string> path = PathText(value))
                settings.file = std::move(*path);
        } else if (key == "rollover_bytes") {
            const std::optional<uint64_t> bytes = Count(value);
            // Zero and anything above RolloverBytes are refused, so the setting can only lower the
            // size.
            if (bytes && *bytes > 0 && *bytes <= trace_format::RolloverBytes)
                settings.rolloverBytes = *bytes;
        }
    }
    return settings;
}

bool IsFullWindowsPath(std::u16string_view path)
{
    // A trailing separator names a folder, never a file.
    if (path.empty() || path.back() == u'\\' || path.back() == u'/')
        return false;
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    // Size above 3 requires at least one character after "C:\".
    if (path.size() > 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
        path[1] == u':' && separator(path[2]))
        return true;
    if (path.size() < 5 || !separator(path[0]) || !separator(path[1]) || separator(path[2]))
        return false;
    // \\server\share\name: a server, a share and a name, none of them empty.
    const size_t share = path.find_first_of(u"\\/", 2);
    // The share must start right after the server's separator, so "\\srv\\x" fails.
    if (share == std::u16string_view::npos || share + 1 >= path.size() || separator(path[share + 1]))
        return false;
    const size_t name = path.find_first_of(u"\\/", share + 1);
    // For "\\srv\share\log", share is 5 and name 11, with "log" after it.
    return name != std::u16string_view::npos && name + 1 < path.size();
}

std::string TraceSettingsText(const WrittenTraceSettings& settings)
{
    const WrittenTraceSettings defaults;
    // The level is always written; the other settings only when they differ from their defaults.
    std::string text = "level=" + std::to_string(settings.level) + "\r\n";
    if (settings.file != defaults.file) {
        const std::optional<std::string> file = Utf8(settings.file);
        // Parsing the text back catches what the reader would change, such as blanks trimmed at an
        // end.
        if (file && ParseTraceSettings("file=" + *file).file == settings.file)
            text += "file=" + *file + "\r\n";
    }
    if (settings.rolloverBytes != defaults.rolloverBytes)
        text += "rollover_bytes=" + std::to_string(settings.rolloverBytes) + "\r\n";
    return text;
}
