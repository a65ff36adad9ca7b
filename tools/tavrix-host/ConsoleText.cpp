/*
 * Sends UTF-8 text to stdout or stderr. When the stream's standard handle is a console, the text
 * is converted to UTF-16 and written with WriteConsoleW in chunks; otherwise the bytes go through
 * fwrite as they are. Print formats into a string sized by a first measuring pass of vsnprintf and
 * hands it to Write.
 */
#include "ConsoleText.h"

#include <windows.h>

#include <cstdarg>
#include <string>

namespace {

HANDLE HandleOf(std::FILE* stream) { return GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

void WriteToConsole(HANDLE console, std::string_view text)
{
    // The first call only measures the UTF-16 length and the second fills the buffer; an empty
    // text gives 0, so the loop below writes nothing.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    // Older consoles refuse one large write; a pair of surrogates is never split between two.
    constexpr size_t Chunk = 8192;
    for (size_t at = 0; at < wide.size();) {
        // Chunks of at most 8192 units: 20000 units go as 8192, 8192 and 3616. A chunk whose last
        // unit is a high surrogate with more text after it is cut by one, so that surrogate starts
        // the next chunk.
        size_t count = wide.size() - at < Chunk ? wide.size() - at : Chunk;
        if (count > 1 && at + count < wide.size() && IS_HIGH_SURROGATE(wide[at + count - 1]))
            --count;
        DWORD written = 0;
        // A failed call or zero units written ends the loop, so it cannot spin on a console that
        // accepts nothing; a partial write advances by what was written and the rest is tried
        // again.
        if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(count), &written, nullptr) || written == 0)
            return;
        at += written;
    }
}

}  // namespace

void Write(std::FILE* stream, std::string_view text)
{
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, which tells a console apart from a file or
    // pipe the stream was redirected to.
    if (handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::fflush(stream);  // anything the runtime still holds comes first
        WriteToConsole(handle, text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stream);
    }
}

void Print(std::FILE* stream, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    // vsnprintf uses up a va_list, so the copy taken before it serves the second pass. The length
    // excludes the terminator, so one more byte is allocated for it and then trimmed. A zero or
    // negative length writes nothing.
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
        Write(stream, text);
    }
    va_end(again);
}
