// The five entry points a host calls.
#include <windows.h>

#include "CardReader_h.h"
#include "ClassFactory.h"
#include "LibraryState.h"
#include "PerUserRequest.h"
#include "Registration.h"

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(classId, CLSID_CardReader))
        return CLASS_E_CLASSNOTAVAILABLE;
    return CardReaderFactory().QueryInterface(iid, object);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() { return LibraryUsers == 0 ? S_OK : S_FALSE; }

// A packager's registration host asks for per-user rows with its own command line's switches.
HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return UpdateRegistration(true, PerUserFromProcessSwitches().value_or(false));
}

HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return UpdateRegistration(false, PerUserFromProcessSwitches().value_or(false));
}

// regsvr32 /n /i:user registers for the user alone; any other text, for the machine.
HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine)
{
    return UpdateRegistration(install != FALSE, IsUserInstall(commandLine));
}

}  // extern "C"
