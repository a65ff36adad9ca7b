/*
 * Examines how the control and the reader object are registered in each registry view the system
 * has. It checks their files, tries to create both in this process, and inspects each candidate
 * reader library, then prints the findings as text or as one JSON object. Diagnose drives it:
 * RegisteredControl collects a Control per class and architecture, Problems turns those into
 * problems each paired with a fix, and Examine fills a Library per known path. Both printing
 * branches read the same results. Registered paths go through Expanded and Reachable, so this
 * process can look at files registered for hosts of the other architecture.
 */
#include "Diagnose.h"

#include <windows.h>

#include <wrl/client.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ConsoleText.h"
#include "JsonText.h"
#include "ReaderLibrary.h"
#include "SimulatorCommand.h"
#include "CardReader_h.h"
#include "Tavrix_h.h"
#include "TraceCommand.h"
#include "TraceFormat.h"
#include "WindowsError.h"

namespace {

// StringFromGUID2 writes the braced form, 38 characters plus the terminator, which is why the
// buffer holds 39.
std::wstring GuidText(REFGUID guid)
{
    wchar_t text[39] = {};
    StringFromGUID2(guid, text, 39);
    return text;
}

// The two classes we register, and the rows beside the class key that their hosts need.
struct ComClass {
    const char* name;
    const char* file;
    CLSID classId;
    const wchar_t* progId;
    GUID library;
    const wchar_t* libraryVersion;  // the type library's version as its key names it
};
const ComClass ControlClass{"control", "Norvane.ocx", CLSID_Tavrix, L"Tavrix.Tavrix", LIBID_Tavrix, L"1.0"};
const ComClass ReaderClass{"reader object", "NorvaneCardReader.dll", CLSID_CardReader, L"Norvane.CardReader",
                           LIBID_NorvaneCardReader, L"1.0"};

// The registry key naming the class's server file.
std::wstring ServerKey(const ComClass& comClass)
{
    // The default value of this key, read through DefaultText, is the server's path.
    return L"CLSID\\" + GuidText(comClass.classId) + L"\\InprocServer32";
}

// A text as a JSON string.
std::string Utf8(const std::wstring& text) { return JsonText(std::u16string(text.begin(), text.end())); }

const char* MachineName(std::optional<uint16_t> machine)
{
    if (!machine)
        return "not a library";
    // Any machine value other than the two known ones reads as "another processor".
    return *machine == MachineI386 ? "x86" : *machine == MachineAmd64 ? "x64" : "another processor";
}


bool Is64BitWindows()
{
    // A 64-bit build runs only on 64-bit Windows, while a 32-bit build asks whether it runs under
    // WOW64. A failed IsWow64Process counts as 32-bit Windows.
    if (sizeof(void*) == 8)
        return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Each architecture of the control: where its registration lives, and how a path registered for
// it reads from a process of the other architecture (its values of the variables that differ
// between them, and the alias through which such a process reaches its system folder).
struct Architecture {
    const char* name;
    uint16_t machine;
    REGSAM view;
    std::array<std::pair<const wchar_t*, const wchar_t*>, 2> variables;
    const wchar_t* systemFolder;
};
// For the x86 row, a 64-bit process reads %ProgramFiles% as ProgramFiles(x86) and reaches the
// 32-bit system folder as SysWOW64. For the x64 row, a 32-bit process uses ProgramW6432 and
// Sysnative.
constexpr Architecture Architectures[] = {
    {"x86", MachineI386, KEY_WOW64_32KEY,
     {{{L"ProgramFiles", L"ProgramFiles(x86)"}, {L"CommonProgramFiles", L"CommonProgramFiles(x86)"}}}, L"SysWOW64"},
    {"x64", MachineAmd64, KEY_WOW64_64KEY,
     {{{L"ProgramFiles", L"ProgramW6432"}, {L"CommonProgramFiles", L"CommonProgramW6432"}}}, L"Sysnative"},
};

// The text with its %variables% expanded as a process of that architecture expands them.
std::wstring Expanded(const std::wstring& text, const Architecture& architecture)
{
    std::wstring renamed;
    for (size_t at = 0; at < text.size();) {
        // Each pass finds the next %...% pair. An unpaired % ends the scan, and the rest of the
        // text is copied as it stands.
        const size_t open = text.find(L'%', at), close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
        if (close == std::wstring::npos) {
            renamed += text.substr(at);
            break;
        }
        std::wstring name = text.substr(open + 1, close - open - 1);
        // Names are swapped only when the architecture differs from this process's, and are
        // matched regardless of case. For the x86 view in a 64-bit process, %ProgramFiles%\x
        // becomes %ProgramFiles(x86)%\x.
        if (architecture.machine != ProcessMachine)
            for (const auto& [ours, theirs] : architecture.variables)
                if (_wcsicmp(name.c_str(), ours) == 0)
                    name = theirs;
        renamed += text.substr(at, open - at) + L"%" + name + L"%";
        at = close + 1;
    }
    std::wstring expanded(renamed.size() + 1, L'\0');
    for (;;) {
        // ExpandEnvironmentStringsW returns the size it needs, terminator included, or 0 on
        // failure, in which case the renamed text is returned unexpanded. When the buffer is too
        // small, the loop grows it to the size asked for and tries again.
        const DWORD needed = ExpandEnvironmentStringsW(renamed.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
        if (needed == 0)
            return renamed;
        if (needed <= expanded.size()) {
            // needed counts the terminator, so needed - 1 characters are kept.
            expanded.resize(needed - 1);
            return expanded;
        }
        expanded.resize(needed);
    }
}

// The name under which this process reaches the file that a process of that architecture loads
// from the path: its system folder through this process's alias for it, and a path of any
// length in the form that lifts the MAX_PATH limit.
std::wstring Reachable(std::wstring path, const Architecture& architecture)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    // A length of MAX_PATH or more means the folder did not fit. windows is then empty, and the
    // redirection below is skipped.
    const std::wstring windows(folder, length < MAX_PATH ? length : 0), system = windows + L"\\System32\\";
    // For the x64 view in a 32-bit process, C:\Windows\System32\a.dll becomes
    // C:\Windows\Sysnative\a.dll. The substr from system.size() - 1 keeps the backslash before the
    // file name.
    if (architecture.machine != ProcessMachine && !windows.empty() && path.size() > system.size() &&
        _wcsnicmp(path.c_str(), system.c_str(), system.size()) == 0)
        path = windows + L"\\" + architecture.systemFolder + path.substr(system.size() - 1);
    if (path.size() < MAX_PATH)
        return path;
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    if (path.rfind(L"\\\\", 0) == 0 && path.rfind(L"\\\\?\\", 0) != 0)
        return L"\\\\?\\UNC" + path.substr(1);
    return path;
}

std::wstring FileVersion(const std::wstring& path)
{
    DWORD ignored = 0;
    // A size of 0 (no version resource, or no file) leaves the block empty, and the version is
    // then an empty text.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (block.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return L"";
    // Only major.minor.build is given, for example 2.4.17; the fourth part is left out.
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
           L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS));
}

using KeyOwner = std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)>;

// A key's default value when it is a text (REG_SZ, or REG_EXPAND_SZ as stored), at any length.
std::optional<std::wstring> DefaultText(HKEY key)
{
    // RRF_NOEXPAND returns a REG_EXPAND_SZ value with its %variables% intact, so that Expanded can
    // expand them for the right architecture.
    constexpr DWORD texts = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, nullptr, texts, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text;
    // The value may grow between the question and the read: ask again while it does.
    for (;;) {
        // size is in bytes. One spare character leaves room for a terminator that the stored value
        // may lack.
        text.resize(size / sizeof(wchar_t) + 1);
        const DWORD room = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        size = room;
        const LSTATUS status = RegGetValueW(key, nullptr, nullptr, texts, nullptr, text.data(), &size);
        if (status == ERROR_SUCCESS)
            break;
        // ERROR_MORE_DATA with a size larger than the buffer sends the loop round again with that
        // size. Any other error, or ERROR_MORE_DATA that asks for no more room, gives no value.
        if (status != ERROR_MORE_DATA || size <= room)
            return std::nullopt;
    }
    // Trailing terminators are dropped, whether they were stored with the value or added by
    // RegGetValueW.
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

bool KeyExists(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY opened = nullptr;
    // view picks the 32-bit or 64-bit registry view. Only existence is asked, so the key is closed
    // at once.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// One class's registration in one architecture's registry view.
struct Control {
    const ComClass* comClass = nullptr;
    const Architecture* architecture = nullptr;
    bool registered = false;
    std::wstring path, version;  // the path expanded, as the control's architecture reads it
    bool present = false;
    std::optional<uint16_t> machine;  // what the file is built for
    bool perUser = false;             // registered under HKEY_CURRENT_USER
    bool progIdNamesIt = false;       // its ProgID names its class
    bool libraryRegistered = false;   // its type library has an entry for the architecture
};

// The class's server in the architecture's registry view (the per-user and machine
// registrations merged, as COM reads them), and the rows its hosts need beside it.
Control RegisteredControl(const ComClass& comClass, const Architecture& architecture)
{
    Control control;
    control.comClass = &comClass;
    control.architecture = &architecture;
    HKEY opened = nullptr;
    // HKEY_CLASSES_ROOT is the merged view of per-user and machine classes. A missing key returns
    // with registered still false.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, ServerKey(comClass).c_str(), 0, KEY_READ | architecture.view, &opened) !=
        ERROR_SUCCESS)
        return control;
    const KeyOwner key(opened, &RegCloseKey);
    const std::optional<std::wstring> stored = DefaultText(key.get());
    // A key without a text default value also counts as not registered.
    control.registered = stored.has_value();
    if (!stored)
        return control;
    control.path = Expanded(*stored, architecture);
    // The expanded path is kept for messages and commands, and the reachable form is what this
    // process opens.
    const std::wstring file = Reachable(control.path, architecture);
    control.present = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    control.version = FileVersion(file);
    // The machine is read only for a file that exists; otherwise it stays empty.
    if (control.present)
        control.machine = FileMachine(file.c_str());
    // Only the per-user branch is asked, so perUser is true whenever HKEY_CURRENT_USER holds the
    // server key, even if a machine key exists as well.
    control.perUser = KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\" + ServerKey(comClass), architecture.view);
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(comClass.progId) + L"\\Clsid").c_str(), 0,
                      KEY_READ | architecture.view, &opened) == ERROR_SUCCESS) {
        const KeyOwner progId(opened, &RegCloseKey);
        const std::optional<std::wstring> named = DefaultText(progId.get());
        // The ProgID's Clsid must name this class, compared regardless of case; a missing key or
        // value leaves progIdNamesIt false.
        control.progIdNamesIt = named && _wcsicmp(named->c_str(), GuidText(comClass.classId).c_str()) == 0;
    }
    // The type library key is looked up under locale 0, with win64 for the x64 architecture and
    // win32 for x86.
    control.libraryRegistered =
        KeyExists(HKEY_CLASSES_ROOT,
                  L"TypeLib\\" + GuidText(comClass.library) + L"\\" + comClass.libraryVersion + L"\\0\\" +
                      (architecture.machine == MachineAmd64 ? L"win64" : L"win32"),
                  architecture.view);
    return control;
}

// A problem found in a registration, and what repairs it.
struct Problem {
    std::string problem, fix;
};

// The platform's registration tool of the architecture.
std::string RegistrationTool(const Architecture& architecture)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    const std::wstring windows(folder, length < MAX_PATH ? length : 0);
    // Only the x86 tool on 64-bit Windows lives in SysWOW64; otherwise System32 holds the tool of
    // the system's own architecture.
    const bool wow = architecture.machine == MachineI386 && Is64BitWindows();
    return "\"" + Utf8Text(windows + (wow ? L"\\SysWOW64" : L"\\System32") + L"\\regsvr32.exe") + "\"";
}

// That tool with the switches that register where the class was registered, for the file at path.
std::string RegistrationCommand(const Control& control, const std::wstring& path)
{
    // A per-user registration gets /n /i:user so that the file registers for the current user; a
    // machine registration carries the note that it needs an administrator.
    return RegistrationTool(*control.architecture) + " " + (control.perUser ? "/n /i:user " : "") + "\"" +
           Utf8Text(path) + "\"" + (control.perUser ? "" : ", as an administrator");
}

// What is wrong with the registrations, each with its fix: a class whose file is gone or whose
// ProgID or type library rows another installation's removal took away (64-bit Windows keeps one
// ProgID key and one type library key for both architectures), and a reader object without the
// control it reads through.
std::vector<Problem> Problems(const std::vector<Control>& controls)
{
    std::vector<Problem> problems;
    for (const Control& c : controls) {
        // Unregistered classes give no problem here; a reader registered without its control is
        // caught by the second loop.
        if (!c.registered)
            continue;
        const std::string what = std::string("the ") + c.architecture->name + " " + c.comClass->name;
        const std::string registerIt = "run " + RegistrationCommand(c, c.path);
        // A missing file, or one built for the wrong processor, is reported on its own, because
        // the ProgID and type library checks after it would add nothing useful.
        if (!c.present) {
            problems.push_back({what + " is registered, but its file " + Utf8Text(c.path) + " is missing",
                                "install it again (its MSI, or the file put back and registered with " +
                                    RegistrationCommand(c, c.path) + ")"});
            continue;
        }
        // A file whose machine could not be read leaves the optional empty and passes this check.
        if (c.machine && *c.machine != c.architecture->machine) {
            problems.push_back({what + " is registered, but its file " + Utf8Text(c.path) + " is built for " +
                                    MachineName(c.machine) + ": hosts of " + c.architecture->name + " cannot load it",
                                std::string("register the ") + c.architecture->name + " " + c.comClass->file +
                                    " with " + RegistrationTool(*c.architecture)});
            continue;
        }
        // Both the ProgID and the type library problems can be reported for the same class, each
        // with the same fix of registering the file again.
        if (!c.progIdNamesIt)
            problems.push_back({what + " is registered, but its ProgID " + Utf8Text(c.comClass->progId) +
                                    " does not name it: creating it by name fails (error 429 in VBA and VB6, "
                                    "0x800401F3)",
                                registerIt});
        if (!c.libraryRegistered)
            problems.push_back({what + " is registered, but its type library is not: code that binds early "
                                       "(a VBA or VB6 reference, a wrapper) cannot use it",
                                registerIt});
    }
    // For each registered reader object, a control that is unregistered in the same architecture
    // yields one problem. Its fix registers the control file from the reader's folder.
    for (const Control& reader : controls) {
        if (reader.comClass != &ReaderClass || !reader.registered)
            continue;
        for (const Control& control : controls)
            if (control.comClass == &ControlClass && control.architecture == reader.architecture && !control.registered) {
                // The folder keeps its trailing backslash. A reader path without a backslash gives
                // an empty folder and a bare file name.
                const std::wstring folder = reader.path.substr(0, reader.path.find_last_of(L'\\') + 1);
                problems.push_back({std::string("the ") + reader.architecture->name +
                                        " reader object is registered, but the control it reads through is not: "
                                        "Read fails with 0x80040154",
                                    "run " + RegistrationCommand(reader, folder + L"Norvane.ocx")});
            }
    }
    return problems;
}

// Whether this process creates the reader object, and the control the reader object creates
// for each read: the statuses, S_OK when it does.
std::pair<HRESULT, HRESULT> CreatedInThisProcess()
{
    Microsoft::WRL::ComPtr<IUnknown> reader, control;
    // Both objects are released when the ComPtrs go out of scope on return, so only the two
    // statuses leave this function.
    return {CoCreateInstance(CLSID_CardReader, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&reader)),
            CoCreateInstance(CLSID_Tavrix, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&control))};
}

struct Library {
    std::wstring path;
    std::string presence;  // "absent", "a folder" or "present"
    std::optional<uint16_t> machine;
    bool loads = false;
    std::string loadError;
    std::vector<std::string> missing;  // entry points it lacks, when it loads
    bool simulator = false;
    bool tracing = false;
    TraceSettings trace;     // when tracing
    std::string stands;      // what the tracing library stands in for
    bool traceLeftovers = false;  // a trace's files beside a library put back over ours
};

Library Examine(const wchar_t* path)
{
    Library library;
    library.path = path;
    // A path that is absent, or is a folder, gets only its presence; nothing else about it is
    // checked.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        library.presence = "absent";
        return library;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        library.presence = "a folder";
        return library;
    }
    library.presence = "present";
    library.machine = FileMachine(path);
    library.simulator = IsReaderSimulator(path);
    library.tracing = IsTracingLibrary(path);
    if (library.tracing) {
        library.trace = ReadTraceSettings(path);
        // A tracing library stands in for the file beside it named with TracedSuffix. The verdict
        // checks, in order, whether that file exists, whether its processor differs when that is
        // certain, and whether it is the simulator.
        const std::wstring traced = std::wstring(path) + trace_format::TracedSuffix;
        const MachineVerdict tracedMachine = FileMachineVerdict(traced.c_str());
        library.stands = GetFileAttributesW(traced.c_str()) == INVALID_FILE_ATTRIBUTES
                             ? "nothing (no library beside it: it does not load)"
                         : tracedMachine.certain && tracedMachine.machine != library.machine
                             ? "a file that is no library for its processor (it does not load)"
                         : IsReaderSimulator(traced) ? "the Norvane reader simulator"
                                                     : "a library that is not ours";
    } else {
        // Leftovers are looked for only beside a library that is not the tracing one.
        library.traceLeftovers = HasTraceLeftovers(path);
    }
    // Loaded as the control loads it, so that its own failures show; never unloaded while a
    // library of that name may be in use by this process.
    if (HMODULE module = LoadLibraryExW(path, nullptr, 0)) {
        library.loads = true;
        for (const char* name : ReaderEntryPointNames)
            if (!GetProcAddress(module, name))
                library.missing.emplace_back(name);
        FreeLibrary(module);
    } else {
        // GetLastError is read right after the failed load, before any other call can change it.
        library.loadError = WindowsErrorText(GetLastError());
    }
    return library;
}

std::string LibraryLine(const Library& library)
{
    std::string line = "library " + Utf8Text(library.path) + ": " + library.presence;
    if (library.presence != "present")
        return line;
    line += std::string(", built for ") + MachineName(library.machine);
    if (library.loads) {
        line += ", loads in this process, ";
        // With two names missing, the line reads "5 of 7 entry points (missing: X Y)".
        line += library.missing.empty() ? "all 7 entry points" : std::to_string(7 - library.missing.size()) + " of 7 entry points (missing:";
        for (const std::string& name : library.missing)
            line += " " + name;
        if (!library.missing.empty())
            line += ")";
    } else {
        line += ", does not load in this process (" + library.loadError + ")";
    }
    // A tracing library is described by the clause below rather than as "simulator" or "not the
    // simulator".
    line += library.simulator ? ", the Norvane reader simulator" : library.tracing ? "" : ", not the simulator";
    if (library.tracing)
        line += ", the Norvane tracing library: on, level " + std::to_string(library.trace.level) + ", to " +
                (library.trace.file.empty() ? "%LOCALAPPDATA%\\Norvane\\felica-trace.jsonl"
                                            : Utf8Text(library.trace.file)) +
                ", standing in for " + library.stands;
    if (library.traceLeftovers)
        line += ", put back over the Norvane tracing library (a repair of the reader software?): what the trace left "
                "beside it is still there (tavrix-host trace remove clears it)";
    return line;
}

}  // namespace

int Diagnose(bool json)
{
    struct Use {
        const char* architecture;
        const wchar_t* chosen;
    };
    std::vector<Control> controls, readers;
    std::vector<Use> uses;
    for (const Architecture& architecture : Architectures) {
        // The x64 view is examined only on 64-bit Windows. Each examined architecture adds one
        // control, one reader and one chosen library, in the order x86 then x64.
        if (architecture.machine == MachineAmd64 && !Is64BitWindows())
            continue;
        controls.push_back(RegisteredControl(ControlClass, architecture));
        readers.push_back(RegisteredControl(ReaderClass, architecture));
        uses.push_back({architecture.name, ChosenReaderLibrary(architecture.machine)});
    }
    // Problems gets controls first and then readers in one list; its reader check searches that
    // list for the control of the same architecture.
    std::vector<Control> both = controls;
    both.insert(both.end(), readers.begin(), readers.end());
    const std::vector<Problem> problems = Problems(both);
    // Creation is tried only in this process's own architecture.
    const auto [readerCreated, controlCreated] = CreatedInThisProcess();
    std::vector<Library> libraries;
    for (const wchar_t* path : ReaderLibraryPaths)
        libraries.push_back(Examine(path));
    const char* self = ProcessMachine == MachineAmd64 ? "x64" : "x86";

    if (json) {
        Print(stdout, "{\"tavrix_host\":\"%s\",\"controls\":[", self);
        for (size_t i = 0; i < controls.size(); ++i) {
            const Control& c = controls[i];
            // Utf8 yields an already quoted JSON string, so path and version go into the format
            // without quotes. An unregistered class gives "" for both.
            Print(stdout, "%s{\"architecture\":\"%s\",\"registered\":%s,\"path\":%s,\"file_present\":%s,\"version\":%s}",
                  i ? "," : "", c.architecture->name, c.registered ? "true" : "false", Utf8(c.path).c_str(),
                  c.present ? "true" : "false", Utf8(c.version).c_str());
        }
        Print(stdout, "],\"reader_objects\":[");
        for (size_t i = 0; i < readers.size(); ++i) {
            const Control& r = readers[i];
            // built_for is null when the file is absent, since its machine is then never read.
            Print(stdout, "%s{\"architecture\":\"%s\",\"registered\":%s,\"path\":%s,\"file_present\":%s,"
                  "\"built_for\":%s,\"per_user\":%s}",
                  i ? "," : "", r.architecture->name, r.registered ? "true" : "false", Utf8(r.path).c_str(),
                  r.present ? "true" : "false",
                  r.present ? ("\"" + std::string(MachineName(r.machine)) + "\"").c_str() : "null",
                  r.perUser ? "true" : "false");
        }
        // The statuses are printed as 8-digit hexadecimal text, 0x00000000 when creation
        // succeeded.
        Print(stdout, "],\"in_this_process\":{\"reader_object\":\"0x%08lX\",\"control\":\"0x%08lX\"}",
              static_cast<unsigned long>(readerCreated), static_cast<unsigned long>(controlCreated));
        Print(stdout, ",\"problems\":[");
        for (size_t i = 0; i < problems.size(); ++i)
            Print(stdout, "%s{\"problem\":%s,\"fix\":%s}", i ? "," : "", JsonUtf8Text(problems[i].problem).c_str(),
                  JsonUtf8Text(problems[i].fix).c_str());
        Print(stdout, "],\"libraries\":[");
        for (size_t i = 0; i < libraries.size(); ++i) {
            const Library& l = libraries[i];
            Print(stdout, "%s{\"path\":%s,\"presence\":\"%s\",\"architecture\":%s,\"loads\":%s,\"load_error\":%s,"
                  "\"missing_entry_points\":[",
                  i ? "," : "", Utf8(l.path).c_str(), l.presence.c_str(),
                  l.presence == "present" ? ("\"" + std::string(MachineName(l.machine)) + "\"").c_str() : "null",
                  l.loads ? "true" : "false",
                  l.loadError.empty() ? "null" : JsonUtf8Text(l.loadError).c_str());
            for (size_t m = 0; m < l.missing.size(); ++m)
                Print(stdout, "%s\"%s\"", m ? "," : "", l.missing[m].c_str());
            Print(stdout, "],\"simulator\":%s,\"tracing\":", l.simulator ? "true" : "false");
            // tracing is an object with level, file and what the library stands in for, or null
            // for a library that is not the tracing one. An empty trace file prints as null.
            if (l.tracing)
                Print(stdout, "{\"level\":%d,\"file\":%s,\"stands_in_for\":\"%s\"}", l.trace.level,
                      l.trace.file.empty() ? "null" : Utf8(l.trace.file).c_str(), l.stands.c_str());
            else
                Print(stdout, "null");
            Print(stdout, ",\"trace_leftovers\":%s}", l.traceLeftovers ? "true" : "false");
        }
        Print(stdout, "],\"uses\":{");
        // uses maps each examined architecture's name to its chosen library path, or to null when
        // none is chosen.
        for (size_t i = 0; i < uses.size(); ++i)
            Print(stdout, "%s\"%s\":%s", i ? "," : "", uses[i].architecture,
                  uses[i].chosen ? Utf8(uses[i].chosen).c_str() : "null");
        // Both the JSON and the text form return 0: problems are reported in the output, not as an
        // exit status.
        Print(stdout, "}}\n");
        return 0;
    }

    Print(stdout, "tavrix-host %s\n", self);
    for (const Control& c : controls) {
        // A registered class whose file is missing prints "the file is missing" and leaves the
        // version slot empty.
        if (!c.registered)
            Print(stdout, "control %s: not registered\n", c.architecture->name);
        else
            Print(stdout, "control %s: registered %s, %s%s\n", c.architecture->name, Utf8Text(c.path).c_str(),
                  c.present ? "version " : "the file is missing", c.present ? Utf8Text(c.version).c_str() : "");
    }
    for (const Control& r : readers) {
        if (!r.registered)
            Print(stdout, "reader object %s: not registered\n", r.architecture->name);
        else if (!r.present)
            Print(stdout, "reader object %s: registered %s, the file is missing\n", r.architecture->name,
                  Utf8Text(r.path).c_str());
        else
            Print(stdout, "reader object %s: registered %s%s, built for %s\n", r.architecture->name,
                  Utf8Text(r.path).c_str(), r.perUser ? " for this user" : "", MachineName(r.machine));
    }
    // A reader object that cannot be created is reported first. Only once it is created does the
    // control's status matter, since the reader creates the control for each read.
    if (FAILED(readerCreated))
        Print(stdout, "reader object in this process (%s): cannot be created (0x%08lX)\n", self,
              static_cast<unsigned long>(readerCreated));
    else if (FAILED(controlCreated))
        Print(stdout, "reader object in this process (%s): created, but it cannot create the control (0x%08lX): "
              "Read fails\n",
              self, static_cast<unsigned long>(controlCreated));
    else
        Print(stdout, "reader object in this process (%s): created, and it can create the control\n", self);
    for (const Problem& p : problems)
        Print(stdout, "problem: %s\nfix: %s\n", p.problem.c_str(), p.fix.c_str());
    for (const Library& l : libraries)
        Print(stdout, "%s\n", LibraryLine(l).c_str());
    for (const Use& use : uses) {
        // With no chosen library, the read fails outright. The loop adds a reason only for this
        // process's own architecture, because only that library was loaded here.
        std::string verdict = use.chosen ? Utf8Text(use.chosen) : "none (Read_Card fails with 0x8000FFFF)";
        // What this process found out about the library its own build takes.
        for (const Library& l : libraries)
            if (use.chosen && l.path == use.chosen && use.architecture == std::string(self) &&
                (!l.loads || !l.missing.empty()))
                verdict += l.loads ? " (Read_Card fails with 0x8000FFFF: an entry point is missing)"
                                   : " (Read_Card fails with 0x8000FFFF: it does not load)";
        Print(stdout, "the %s control would use: %s\n", use.architecture, verdict.c_str());
    }
    return 0;
}
