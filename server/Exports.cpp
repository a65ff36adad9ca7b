// The five entry points a host calls. Each starts the server on first use.
#include <windows.h>

#include <olectl.h>

#include <string>

#include "ControlFactory.h"
#include "FactoryList.h"
#include "PerUserRequest.h"
#include "ServerModule.h"

namespace {

HRESULT UpdateRegistry(bool doRegister)
{
    // A stopped start-up would register a class nobody can create, or report a removal
    // that never happened.
    ServerModule* server = Server();
    if (!server || !server->Started)
        return E_FAIL;
    try {
        server->UpdateRegistry(doRegister);
        return S_OK;
    } catch (...) {
        return E_FAIL;  // no message and no error information
    }
}

}  // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    Server();
    ControlFactory* factory = FactoryList::Instance().Find(classId);
    if (!factory)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory->QueryInterface(iid, object);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    const ServerModule* server = Server();
    return !server || (server->ObjectCount == 0 && server->FactoryCount == 0) ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE DllRegisterServer() { return UpdateRegistry(true); }

HRESULT STDAPICALLTYPE DllUnregisterServer() { return UpdateRegistry(false); }

HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine)
{
    Server();
    const bool remembered = PerUserRegistration;
    PerUserRegistration = IsUserInstall(commandLine);
    HRESULT result;
    if (install) {
        result = DllRegisterServer();
        if (result == E_FAIL)
            DllUnregisterServer();  // takes back what the failed registration wrote
    } else {
        result = DllUnregisterServer();
    }
    PerUserRegistration = remembered;
    return result;
}

}  // extern "C"
