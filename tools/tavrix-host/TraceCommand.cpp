#include "TraceCommand.h"

#include <windows.h>

#include <cstdio>
#include <fstream>

#include "ConsoleText.h"
#include "ControlHost.h"
#include "ForwardingImage.h"
#include "LibraryPlace.h"
#include "ReaderLibrary.h"
#include "SimulatorCommand.h"
#include "TraceFolderSecurity.h"
#include "TraceFormat.h"
#include "TraceScenario.h"
#include "TraceTable.h"
#include "WindowsError.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t TracingDescription[] = L"Norvane tracing reader library";
constexpr wchar_t DefaultTraceFile[] = L"%LOCALAPPDATA%\\Norvane\\felica-trace.jsonl";

fs::path Traced(const fs::path& library) { return fs::path(library) += trace_format::TracedSuffix; }
fs::path SettingsOf(const fs::path& library) { return library.parent_path() / trace_format::SettingsFileName; }

// Writes the settings under a temporary name first, so that the tracing library never reads half a file.
bool WriteSettings(const fs::path& library, const TraceSettings& settings)
{
    const fs::path file = SettingsOf(library), partial = fs::path(file) += L".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << TraceSettingsText(WrittenTraceSettingsOf(settings));
        if (!out)
            return false;
    }
    return MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// A file's bytes as they are when it is opened (a trace still being written gives its lines so
// far); none when it cannot be read, or is larger than any library or trace this reads.
template <class Bytes>
std::optional<Bytes> FileBytes(const fs::path& file)
{
    constexpr std::uintmax_t Largest = 256u << 20;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > Largest)
        return std::nullopt;
    Bytes bytes(static_cast<size_t>(size), 0);
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

// The stand-in for the library at the path: the tracing library with the library's own exports,
// so that every program that loads it keeps every function it had. Written under a temporary
// name; a reason when it cannot be.
std::optional<std::string> WriteStandIn(const fs::path& library, const fs::path& to)
{
    const fs::path tracing = fs::path(ProgramFolder()) / L"tracing" / L"felica.dll";
    const std::optional<std::vector<uint8_t>> own = FileBytes<std::vector<uint8_t>>(tracing),
                                                     wrapped = FileBytes<std::vector<uint8_t>>(library);
    if (!own)
        return "the tracing library " + Shown(tracing) + " cannot be read";
    if (!wrapped)
        return Shown(library) + " cannot be read";
    auto image = ForwardingImage(*own, *wrapped);
    if (auto* reason = std::get_if<std::string>(&image))
        return "no stand-in can pass on what " + Shown(library) + " exports: " + *reason;
    const std::vector<uint8_t>& bytes = std::get<std::vector<uint8_t>>(image);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        return "the tracing library cannot be written beside " + Shown(library);
    return std::nullopt;
}

std::string WhatItStandsIn(const fs::path& library)
{
    std::error_code error;
    const fs::path traced = Traced(library);
    if (!fs::is_regular_file(traced, error))
        return "no library (" + Shown(traced) + " is missing: the tracing library does not load, as no library would)";
    return Shown(traced) + (IsReaderSimulator(traced) ? ", the reader simulator" : ", the library that was there");
}

void PrintSettings(const fs::path& library, const TraceSettings& settings)
{
    Print(stdout, "tracing at %s, level %d, to %s, standing in for %s\n", Shown(library).c_str(), settings.level,
          settings.file.empty() ? (Utf8Text(DefaultTraceFile) + " of the user whose program reads").c_str()
                                : Utf8Text(settings.file).c_str(),
          WhatItStandsIn(library).c_str());
}

// The folder of a trace file named at install, made private when it is missing; one that is
// there keeps its own access list.
DWORD MakeTraceFolder(MachineChange& change, const std::wstring& file, TraceFolderSecurity& security)
{
    return file.empty() ? 0 : change.MakeFolders(fs::path(file).parent_path(), security.get());
}

int Install(const std::optional<int>& level, const std::wstring& file)
{
    const fs::path library = LibraryInstallPath(), traced = Traced(library);
    std::error_code error;
    TraceFolderSecurity security;
    if (!security.get())
        return Refuse("the access list of a trace folder cannot be made: nothing changed");
    if (IsTracingLibrary(library)) {
        // Already in place: only what was asked changes.
        TraceSettings settings = ReadTraceSettings(library);
        if (level)
            settings.level = *level;
        if (!file.empty())
            settings.file = file;
        MachineChange change;
        if (const DWORD failure = MakeTraceFolder(change, file, security))
            return Undone(change, "the folder for " + Shown(file) + " cannot be made", failure);
        if (!WriteSettings(library, settings))
            return Undone(change, "the settings beside " + Shown(library) + " cannot be written");
        change.Keep();
        PrintSettings(library, settings);
        return 0;
    }
    if (fs::is_directory(library, error))
        return Refuse(Shown(library) + " is a folder, not a library: nothing changed");
    if (!fs::exists(library, error))
        return Refuse("no reader library is at " + Shown(library) + " to trace: nothing changed");
    if (fs::exists(traced, error))
        return Refuse(Shown(traced) + " already holds a library: nothing changed");

    // Each step goes back when a later one fails: the settings, the tracing library under a
    // temporary name, the library set aside, the tracing library in its place. What the library
    // exports is checked first: a library the stand-in cannot pass on is refused untouched.
    const TraceSettings settings{level.value_or(1), file};
    const fs::path partial = fs::path(library) += L".partial";
    if (const std::optional<std::string> reason = WriteStandIn(library, partial)) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return Refuse(*reason + ": nothing changed");
    }
    MachineChange change;
    change.Wrote(partial);
    if (const DWORD failure = MakeTraceFolder(change, file, security))
        return Undone(change, "the folder for " + Shown(file) + " cannot be made", failure);
    if (const DWORD failure = change.Clear(SettingsOf(library)))
        return Undone(change, "the settings beside " + Shown(library) + " cannot be replaced", failure);
    if (!WriteSettings(library, settings))
        return Undone(change, "the settings cannot be written beside " + Shown(library));
    change.Wrote(SettingsOf(library));
    if (const DWORD failure = change.Move(library, traced))
        return Undone(change, Shown(library) + " cannot be set aside", failure);
    if (const DWORD failure = change.Move(partial, library))
        return Undone(change, "the tracing library cannot be put at " + Shown(library), failure);
    change.Keep();
    PrintSettings(library, settings);
    return 0;
}

// Says which cleared files a running program still holds, so that the rest of the change stands.
void PrintInUse(const std::vector<fs::path>& left)
{
    for (const fs::path& file : left)
        Print(stdout, "%s is still in use: delete it once the programs that read cards are closed\n", Shown(file).c_str());
}

// The library put back before anything of the trace is deleted, each step undone when a later
// one fails: the tracing library out of the way, the library it stood in for back in its place,
// the settings out of the way; only then are the cleared files deleted.
int RemoveTracing(const fs::path& library)
{
    const fs::path traced = Traced(library);
    std::error_code error;
    if (!fs::is_regular_file(traced, error) && fs::exists(traced, error))
        return Refuse(Shown(traced) + " is not a library: nothing changed");
    MachineChange change;
    if (const DWORD failure = change.Clear(library))
        return Undone(change, "the tracing library at " + Shown(library) + " cannot be moved aside", failure);
    if (fs::exists(traced, error)) {
        if (const DWORD failure = change.Move(traced, library))
            return Undone(change, "the library traced as " + Shown(traced) + " cannot be put back", failure);
    }
    if (const DWORD failure = change.Clear(SettingsOf(library)))
        return Undone(change, "the settings beside " + Shown(library) + " cannot be removed", failure);
    const std::vector<fs::path> left = change.Keep();
    Print(stdout, "removed the tracing library at %s\n", Shown(library).c_str());
    if (fs::exists(library, error))
        Print(stdout, "put back the library it stood in for at %s\n", Shown(library).c_str());
    PrintInUse(left);
    return 0;
}

// The reader software's own repair put its library back over the tracing library: what the
// trace left beside it goes, and the library stays as the repair left it.
int RemoveLeftovers(const fs::path& library)
{
    MachineChange change;
    if (const DWORD failure = change.Clear(Traced(library)))
        return Undone(change, Shown(Traced(library)) + " cannot be removed", failure);
    if (const DWORD failure = change.Clear(SettingsOf(library)))
        return Undone(change, "the settings beside " + Shown(library) + " cannot be removed", failure);
    const std::vector<fs::path> left = change.Keep();
    Print(stdout, "the library at %s was put back over the tracing library: removed what the trace left beside it\n",
          Shown(library).c_str());
    PrintInUse(left);
    return 0;
}

int Remove()
{
    int status = 0;
    bool changed = false;
    for (const fs::path library : ReaderLibraryPaths) {
        int removed = -1;
        if (IsTracingLibrary(library))
            removed = RemoveTracing(library);
        else if (HasTraceLeftovers(library))
            removed = RemoveLeftovers(library);
        if (removed > 0)
            status = removed;
        changed = changed || removed == 0;
    }
    if (!changed && status == 0)
        Write(stdout, "no tracing library is installed: nothing removed\n");
    return status;
}


}  // namespace

bool IsTracingLibrary(const std::wstring& path) { return IsDescribedAs(path, TracingDescription); }

bool HasTraceLeftovers(const std::wstring& library)
{
    std::error_code error;
    return fs::is_regular_file(library, error) && !IsTracingLibrary(library) &&
           fs::is_regular_file(Traced(library), error) && fs::is_regular_file(SettingsOf(library), error);
}

TraceSettings ReadTraceSettings(const std::wstring& library)
{
    // No more than the tracing library itself reads: one byte past the most that settings
    // may hold tells a file too long to be settings, as it does there.
    std::string text(MaxSettingsBytes + 1, '\0');
    std::ifstream in(SettingsOf(library), std::ios::binary);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return TraceSettingsOfText(text);
}

int TraceCommand(const std::vector<std::wstring>& arguments)
{
    if (arguments.size() == 1 && arguments[0] == L"remove")
        return Remove();
    if (arguments.size() == 2 && arguments[0] == L"show") {
        const std::optional<std::string> text = FileBytes<std::string>(arguments[1]);
        if (!text)
            return Refuse("the trace " + Utf8Text(arguments[1]) + " cannot be read");
        return ShowTrace(*text);
    }
    if (arguments.empty() || arguments[0] != L"install")
        return -1;
    std::optional<int> level;
    std::wstring file;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == L"--level" && i + 1 < arguments.size() && (arguments[i + 1] == L"1" || arguments[i + 1] == L"2"))
            level = arguments[++i] == L"1" ? 1 : 2;
        else if (arguments[i] == L"--file" && i + 1 < arguments.size())
            file = fs::absolute(arguments[++i]).wstring();
        else
            return -1;
    }
    return Install(level, file);
}

int ScenarioCommand(const std::vector<std::wstring>& arguments)
{
    if (arguments.size() != 2 || arguments[0] != L"from-trace")
        return -1;
    const std::optional<std::string> text = FileBytes<std::string>(arguments[1]);
    if (!text)
        return Refuse("the trace " + Utf8Text(arguments[1]) + " cannot be read");
    return ScenarioFromTraceCommand(*text);
}

namespace {

void PrintWarnings(const std::vector<std::string>& warnings)
{
    for (const std::string& warning : warnings)
        Print(stderr, "%s\n", warning.c_str());
}

}  // namespace

int ShowTrace(const std::string& trace)
{
    const TraceShown shown = TraceTable(trace);
    Write(stdout, shown.table);
    PrintWarnings(shown.warnings);
    return 0;
}

int ScenarioFromTraceCommand(const std::string& trace)
{
    const TraceReplay replay = ScenarioFromTrace(trace);
    PrintWarnings(replay.warnings);
    if (!replay.scenario)
        return Refuse(replay.error);
    Write(stdout, *replay.scenario);
    return 0;
}
