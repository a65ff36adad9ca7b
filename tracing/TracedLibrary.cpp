#include "TracedLibrary.h"

#include <algorithm>  // std::copy
#include <iterator>   // std::size
#include <mutex>      // std::lock_guard
#include <string_view>

#include "EntryPointBinding.h"
#include "LibraryFileMachine.h"
#include "Lock.h"
#include "ModuleFileName.h"
#include "TraceFormat.h"

namespace {

Lock bindingLock;
TracedBinding binding;
bool attempted = false;

std::wstring FolderOf(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring TracedPath(const std::wstring& folder) { return folder + L"felica.dll" + trace_format::TracedSuffix; }

void Load()
{
    const std::wstring folder = OwnFolder();
    if (folder.empty()) {
        binding.loadError = ERROR_BAD_PATHNAME;
        return;
    }
    // By its full path and the default search, as the control loads the library: its own
    // dependencies are found where they would be found without the trace.
    const HMODULE module = LoadLibraryW(TracedPath(folder).c_str());
    if (!module) {
        binding.loadError = GetLastError();
        return;
    }
    BindEntryPoints(module, binding.entryPoints);
    binding.module = module;
    binding.loaded = true;
}

}  // namespace

std::wstring OwnFolder()
{
    HMODULE own = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnFolder), &own))
        return std::wstring();
    return FolderOf(ModuleFileName(own));
}

bool TracedLibraryCanLoad(HMODULE module) noexcept
{
    // A fixed buffer: no allocation under the loader lock. A path too long for it is taken as
    // loadable, and the first call says what became of the load.
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return true;
    wchar_t* name = path + length;
    while (name > path && name[-1] != L'\\' && name[-1] != L'/')
        --name;
    for (const std::wstring_view part : {std::wstring_view(L"felica.dll"), std::wstring_view(trace_format::TracedSuffix)}) {
        if (static_cast<size_t>(std::end(path) - name) <= part.size())
            return true;
        name = std::copy(part.begin(), part.end(), name);
    }
    *name = L'\0';
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // Its header: a library for another processor, or no library at all, fails the control's
    // load just as a missing one does. A file that cannot be read for the moment is let through.
    const MachineVerdict verdict = FileMachineVerdict(path);
    return !verdict.certain || verdict.machine == ProcessMachine;
}

TracedBinding Traced(bool retry) noexcept
{
    const std::lock_guard<Lock> guard(bindingLock);
    if (!binding.loaded && (!attempted || retry)) {
        attempted = true;
        try {
            Load();
        } catch (...) {
            binding.loadError = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    return binding;
}

std::string NotForwardedReason(const TracedBinding& traced, const char* entryPoint)
{
    if (!traced.loaded)
        return "no library to stand in for: felica.dll.traced beside the tracing library cannot be loaded (error " +
               std::to_string(traced.loadError) + ")";
    return std::string("the library it stands in for lacks the entry point ") + entryPoint;
}
