/*
 * Finds where reader libraries go, shows paths and refusals, and recognises a library by its
 * version resource. MachineChange records each machine step it takes by pushing a closure onto
 * undo_ that reverses it. Clear moves a file to a ".cleared" name listed in cleared_. Keep drops
 * the closures and deletes the cleared files, while Undo runs the closures newest first. The
 * destructor calls Undo, so a change not kept goes back when it leaves scope. The Undone helpers
 * undo first and then refuse with a message.
 */
#include "LibraryPlace.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "ConsoleText.h"
#include "ReaderLibrary.h"
#include "WindowsError.h"

namespace fs = std::filesystem;

fs::path LibraryInstallPath()
{
    const fs::path first = ReaderLibraryPaths[0];
    // The first path is chosen only when its root joined with the first folder of its relative
    // path exists; otherwise the second path is used.
    return fs::exists(first.root_path() / *first.relative_path().begin()) ? first : fs::path(ReaderLibraryPaths[1]);
}

std::string Shown(const fs::path& path) { return Utf8Text(path.wstring()); }

int Refuse(const std::string& message)
{
    Print(stderr, "%s\n", message.c_str());
    // Every refusal gives exit status 2.
    return 2;
}

bool IsDescribedAs(const std::wstring& path, const std::wstring& description)
{
    DWORD ignored = 0;
    // A size of zero, for a missing file or one with no version resource, leaves the block empty
    // and gives false.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    if (block.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        return false;
    wchar_t* text = nullptr;
    UINT length = 0;
    return VerQueryValueW(block.data(), L"\\StringFileInfo\\000004B0\\FileDescription", reinterpret_cast<void**>(&text),
                          &length) &&
           text && std::wstring(text) == description;
}

namespace {

constexpr wchar_t ClearedSuffix[] = L".cleared";

std::string NotPutBack(const fs::path& what, const fs::path& where, DWORD failure)
{
    return Shown(what) + " could not be put back at " + Shown(where) + " (" + WindowsErrorText(failure) + ")";
}

}  // namespace

unsigned long MachineChange::MakeFolders(const fs::path& folder, SECURITY_ATTRIBUTES* security)
{
    std::vector<fs::path> missing;
    std::error_code error;
    // Walks upward, collecting each folder that does not exist until one does; the error_code
    // overload makes a failed check count as missing instead of throwing.
    for (fs::path above = folder; !above.empty() && !fs::exists(above, error); above = above.parent_path()) {
        missing.push_back(above);
        // A root is its own parent, so this stops the walk there.
        if (above == above.parent_path())
            break;
    }
    // Creates folders from the topmost missing one down, so each parent exists before its child;
    // the reversed undo removes children before parents.
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        if (!CreateDirectoryW(made->c_str(), security))
            return GetLastError();
        undo_.push_back([made = *made] {
            return RemoveDirectoryW(made.c_str()) ? std::string() : "the folder " + Shown(made) + " is left";
        });
    }
    return 0;
}

unsigned long MachineChange::Copy(const fs::path& from, const fs::path& to)
{
    // (CopyFileW, not std::filesystem::copy_file: this runtime takes any two files on one drive
    // for the same file, having no file numbers to tell them apart, and refuses to copy.)
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        return GetLastError();
    // Undoing the copy deletes the file at the target name.
    Wrote(to);
    return 0;
}

unsigned long MachineChange::Move(const fs::path& from, const fs::path& to)
{
    if (!MoveFileExW(from.c_str(), to.c_str(), 0))
        return GetLastError();
    // Flags of 0 make MoveFileExW refuse an existing destination, both here and when moving back.
    undo_.push_back([from, to] {
        return MoveFileExW(to.c_str(), from.c_str(), 0) ? std::string() : NotPutBack(to, from, GetLastError());
    });
    return 0;
}

unsigned long MachineChange::Clear(const fs::path& file)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return 0;
    // For example, "x.dll" becomes "x.dll.cleared".
    const fs::path aside = fs::path(file) += ClearedSuffix;
    DeleteFileW(aside.c_str());  // left by an earlier change that could not delete it
    // A failed move records nothing in cleared_, and the file stays where it was.
    if (const unsigned long failure = Move(file, aside))
        return failure;
    cleared_.push_back(aside);
    return 0;
}

void MachineChange::Wrote(const fs::path& file)
{
    undo_.push_back([file] {
        if (DeleteFileW(file.c_str()))
            return std::string();
        const DWORD failure = GetLastError();
        return Shown(file) + " is left (" + WindowsErrorText(failure) + ")";
    });
}

std::vector<fs::path> MachineChange::Keep()
{
    // With the closures gone, the destructor's Undo has nothing left to do.
    undo_.clear();
    std::vector<fs::path> left;
    for (const fs::path& aside : cleared_)
        if (!DeleteFileW(aside.c_str()))
            left.push_back(aside);
    cleared_.clear();
    return left;
}

std::string MachineChange::Undo()
{
    std::string left;
    // Runs the steps newest first and joins each failure text with "; ".
    for (auto step = undo_.rbegin(); step != undo_.rend(); ++step)
        if (const std::string failed = (*step)(); !failed.empty())
            left += (left.empty() ? "" : "; ") + failed;
    undo_.clear();
    // The moves back have restored the cleared files or reported them, so Keep must not delete
    // them.
    cleared_.clear();
    return left;
}

int Undone(MachineChange& change, const std::string& what)
{
    const std::string left = change.Undo();
    return Refuse(what + ": " + (left.empty() ? "nothing changed" : "not all went back: " + left));
}

int Undone(MachineChange& change, const std::string& what, unsigned long failure)
{
    return Undone(change, what + " (" + WindowsErrorText(failure) + ")");
}
