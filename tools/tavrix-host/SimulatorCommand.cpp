/*
 * Installs the reader simulator at the library's install path, or removes it. Install stages the
 * simulator and an optional scenario under ".partial" names. It then moves a foreign library to a
 * ".set-aside" name, or clears an earlier simulator, and moves the staged files into place. It
 * keeps the change only when every step succeeded, and any failure undoes all of it. Remove checks
 * every reader library path, deletes a simulator found there along with its scenario, and puts a
 * set-aside library back where its place is free.
 */
#include "SimulatorCommand.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "ConsoleText.h"
#include "ControlHost.h"
#include "LibraryPlace.h"
#include "ReaderLibrary.h"
#include "WindowsError.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t SimulatorDescription[] = L"Norvane reader simulator";
constexpr wchar_t SetAsideSuffix[] = L".set-aside";

// For example, "x.dll" becomes "x.dll.set-aside".
fs::path SetAside(const fs::path& library) { return fs::path(library) += SetAsideSuffix; }

int Install(bool setAside, const std::wstring& scenario)
{
    const fs::path library = LibraryInstallPath(), folder = library.parent_path();
    const fs::path scenarioFile = folder / L"felica-scenario.txt";
    std::error_code error;
    if (fs::is_directory(library, error))
        return Refuse(Shown(library) + " is a folder, not a library: nothing changed");
    const bool occupied = fs::exists(library, error);
    // A library counts as the simulator only by its FileDescription, and an existing simulator is
    // replaced without --set-aside.
    const bool foreign = occupied && !IsReaderSimulator(library);
    if (foreign && !setAside)
        return Refuse("a reader library that is not the simulator is at " + Shown(library) +
                      ": nothing changed. To keep it under another name and install the simulator, run "
                      "tavrix-host simulator install --set-aside [scenario-file]; simulator remove puts it back");
    // Refused before any step, so an earlier set-aside library is never overwritten.
    if (foreign && fs::exists(SetAside(library), error))
        return Refuse(Shown(SetAside(library)) + " already holds a library set aside: nothing changed");

    // Every input is staged before anything at the library's path changes, and every step goes
    // back when a later one fails: the folders, the simulator and the scenario under temporary
    // names, the library there set aside (or ours and its scenario cleared), each put in place.
    MachineChange change;
    if (const DWORD failure = change.MakeFolders(folder))
        return Undone(change, "the folder " + Shown(folder) + " cannot be made", failure);
    const fs::path partial = fs::path(library) += L".partial", scenarioPartial = fs::path(scenarioFile) += L".partial";
    if (const DWORD failure = change.Copy(fs::path(ProgramFolder()) / L"simulator" / L"felica.dll", partial))
        return Undone(change, "the simulator cannot be copied to " + Shown(folder), failure);
    // With no scenario given, nothing is staged, but the old scenario is still cleared below, so
    // none remains.
    if (!scenario.empty())
        if (const DWORD failure = change.Copy(scenario, scenarioPartial))
            return Undone(change, "the scenario " + Utf8Text(scenario) + " cannot be copied to " + Shown(folder), failure);
    // A foreign library is moved aside, which is undone by moving it back; otherwise Clear moves
    // an earlier simulator to its ".cleared" name, or does nothing when the place is empty.
    if (const DWORD failure = foreign ? change.Move(library, SetAside(library)) : change.Clear(library))
        return Undone(change, Shown(library) + " cannot be " + (foreign ? "set aside" : "replaced"), failure);
    // The library path is free now, and the move needs it to be, since it will not replace a file.
    if (const DWORD failure = change.Move(partial, library))
        return Undone(change, "the simulator cannot be put at " + Shown(library), failure);
    if (const DWORD failure = change.Clear(scenarioFile))
        return Undone(change, "the scenario at " + Shown(scenarioFile) + " cannot be replaced", failure);
    if (!scenario.empty())
        if (const DWORD failure = change.Move(scenarioPartial, scenarioFile))
            return Undone(change, "the scenario cannot be put at " + Shown(scenarioFile), failure);
    // From here nothing goes back; Keep deletes the cleared old simulator and scenario.
    change.Keep();
    if (foreign)
        Print(stdout, "set aside the library that was at %s as %s\n", Shown(library).c_str(),
              Shown(SetAside(library)).c_str());
    Print(stdout, "simulator installed in %s\n", Shown(folder).c_str());
    return 0;
}

int Remove()
{
    int status = 0;
    bool changed = false;
    for (const fs::path library : ReaderLibraryPaths) {
        std::error_code error;
        // A missing file has no version resource, so it is not taken for the simulator.
        if (IsReaderSimulator(library)) {
            // When deletion fails, the status becomes 2 and the set-aside library is not restored,
            // because the simulator still holds its place.
            if (!DeleteFileW(library.c_str())) {
                status = Refuse("the simulator at " + Shown(library) + " cannot be removed (" +
                                WindowsErrorText(GetLastError()) + ")");
                continue;
            }
            // The scenario is removed quietly, and a failure is swallowed by the error_code.
            fs::remove(library.parent_path() / L"felica-scenario.txt", error);
            Print(stdout, "removed the simulator at %s\n", Shown(library).c_str());
            changed = true;
        } else if (fs::exists(library, error)) {
            Print(stdout, "left %s as it is: it is not the simulator\n", Shown(library).c_str());
        }
        // A set-aside library goes back only where nothing now stands, so a foreign library is
        // never overwritten.
        if (fs::is_regular_file(SetAside(library), error) && !fs::exists(library, error)) {
            if (!MoveFileExW(SetAside(library).c_str(), library.c_str(), 0)) {
                status = Refuse("the library set aside as " + Shown(SetAside(library)) + " cannot be put back (" +
                                WindowsErrorText(GetLastError()) + ")");
                continue;
            }
            Print(stdout, "put back the library set aside at %s\n", Shown(library).c_str());
            changed = true;
        }
    }
    // The note is printed only when no path changed and nothing failed.
    if (!changed && status == 0)
        Write(stdout, "no simulator is installed: nothing removed\n");
    return status;
}

}  // namespace

bool IsReaderSimulator(const std::wstring& path) { return IsDescribedAs(path, SimulatorDescription); }

int SimulatorCommand(const std::vector<std::wstring>& arguments)
{
    // "remove" takes no further arguments.
    if (arguments.size() == 1 && arguments[0] == L"remove")
        return Remove();
    if (arguments.empty() || arguments[0] != L"install")
        return -1;
    const bool setAside = arguments.size() >= 2 && arguments[1] == L"--set-aside";
    // Counts the arguments after "install" and the optional flag;
    // {"install","--set-aside","s.txt"} gives 1, while {"install","a","b"} gives 2 and is rejected
    // with -1.
    const size_t rest = arguments.size() - 1 - (setAside ? 1 : 0);
    if (rest > 1)
        return -1;
    // A lone argument that is not "--set-aside" is taken as the scenario file.
    return Install(setAside, rest == 1 ? arguments.back() : std::wstring());
}
