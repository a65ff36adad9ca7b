// The folders on the way to a file, past the root it starts from ("C:\" or "\\server\share\"):
// those the writer creates when they are missing, and looks at for links before it opens the
// file. Platform-neutral, for any character type.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The length of each folder's path within the file's, outermost first ("C:\a\b\f" gives the
// lengths of "C:\a" and "C:\a\b"). None for a path with no folder past its root.
template <class Char>
std::vector<size_t> FoldersOnTheWay(std::basic_string_view<Char> file)
{
    const auto separator = [](Char c) { return c == Char('\\') || c == Char('/'); };
    const auto next = [&](size_t from) {
        for (size_t at = from; at < file.size(); ++at)
            if (separator(file[at]))
                return at;
        return std::basic_string_view<Char>::npos;
    };
    size_t from = 3;
    if (file.size() > 2 && separator(file[0])) {
        // \\server\share\: the server and the share are the root.
        const size_t share = next(2);
        if (share == std::basic_string_view<Char>::npos)
            return {};
        from = next(share + 1);
        if (from == std::basic_string_view<Char>::npos)
            return {};
        ++from;
    }
    std::vector<size_t> folders;
    for (size_t at = next(from); at != std::basic_string_view<Char>::npos; at = next(at + 1))
        folders.push_back(at);
    return folders;
}
