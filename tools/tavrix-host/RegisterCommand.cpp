#include "RegisterCommand.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "ConsoleText.h"
#include "ControlHost.h"

namespace {

// One file's registration through its own entry points: DllInstall with "user" per user, as
// regsvr32 /n /i:user calls it.
HRESULT Update(HMODULE library, bool doRegister, bool perUser)
{
    if (perUser) {
        const auto install = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR)>(
            reinterpret_cast<void*>(GetProcAddress(library, "DllInstall")));
        return install ? install(doRegister, L"user") : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    const auto update = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(library, doRegister ? "DllRegisterServer" : "DllUnregisterServer")));
    return update ? update() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

}  // namespace

int RegisterCommand(bool doRegister, bool perUser)
{
    const HMODULE control = ServerBesideProgram();
    const HMODULE reader = LoadLibraryW((ProgramFolder() + L"NorvaneCardReader.dll").c_str());
    for (const auto& [library, name] : {std::pair{control, "Norvane.ocx"}, std::pair{reader, "NorvaneCardReader.dll"}})
        if (!library) {
            Print(stderr, "%s is not beside tavrix-host: nothing changed\n", name);
            return 2;
        }
    // The reader object creates the control: the control goes in first and comes out last.
    const std::pair<HMODULE, const char*> order[] = {{control, "Norvane.ocx"}, {reader, "NorvaneCardReader.dll"}};
    bool failed = false;
    for (size_t i = 0; i < 2; ++i) {
        const auto& [library, name] = order[doRegister ? i : 1 - i];
        const HRESULT status = Update(library, doRegister, perUser);
        Print(stdout, "%s%s %s: 0x%08lX\n", doRegister ? "register" : "unregister", perUser ? " --user" : "", name,
              static_cast<unsigned long>(status));
        failed = failed || FAILED(status);
        // A control that did not register would leave a reader object that cannot read.
        if (failed && doRegister)
            break;
    }
    return failed ? 2 : 0;
}
