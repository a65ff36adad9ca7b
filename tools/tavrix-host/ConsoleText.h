// Everything tavrix-host prints goes through here. Its texts are UTF-8; a console shows them
// only through WriteConsoleW (UTF-8 bytes come out garbled on code page 437 or 932), while
// output sent to a file or a pipe stays UTF-8, which is what a JSON reader expects.
#pragma once

#include <cstdio>
#include <string_view>

// Writes the UTF-8 text to stdout or stderr as it stands.
void Write(std::FILE* stream, std::string_view text);

// printf to stdout or stderr, written as Write writes.
void Print(std::FILE* stream, const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));
