/*
 * Creates the control through COM, falling back to the server file beside the executable when the
 * class is not registered, and finds which file serves an object. EventLog::Invoke turns each
 * incoming event dispatch into a one-line JSON object and passes it, with the event id and error
 * code, to its callback; ConnectEvents hooks such a sink to the control's event connection point.
 * FaultDescription reports a failure from the thread's COM error information, or else as the
 * status in hexadecimal.
 */
#include "ControlHost.h"

#include <oleauto.h>

#include <cstdio>

#include "JsonText.h"
#include "ModuleFileName.h"

using Microsoft::WRL::ComPtr;

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // find_last_of gives npos when there is no backslash, and npos + 1 wraps to 0, which yields an
    // empty folder.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

HMODULE ServerBesideProgram()
{
    // The function-local static runs LoadLibraryW once, on the first call, and keeps the module
    // loaded; a failed load is kept as null, so later calls do not try again.
    static const HMODULE server = LoadLibraryW((ProgramFolder() + L"Norvane.ocx").c_str());
    return server;
}

ComPtr<IUnknown> CreateControl(bool* registered)
{
    ComPtr<IUnknown> control;
    HRESULT status = CoCreateInstance(CLSID_Tavrix, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&control));
    // Only these two registry statuses count as "not registered"; any other failure is thrown
    // without trying the file beside the program.
    const bool fallsBack = status == REGDB_E_CLASSNOTREG || status == REGDB_E_READREGDB;
    if (registered)
        *registered = !fallsBack;
    if (fallsBack) {
        // Not registered: the library beside the program serves it directly.
        const HMODULE server = ServerBesideProgram();
        // DllGetClassObject is looked up by name. A library that did not load, or lacks that
        // export, turns into ERROR_MOD_NOT_FOUND as an HRESULT.
        const auto getClassObject = server ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
                                                 reinterpret_cast<void*>(GetProcAddress(server, "DllGetClassObject")))
                                           : nullptr;
        ComPtr<IClassFactory> factory;
        status = getClassObject ? getClassObject(CLSID_Tavrix, IID_IClassFactory,
                                                 reinterpret_cast<void**>(factory.GetAddressOf()))
                                : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        if (SUCCEEDED(status))
            status = factory->CreateInstance(nullptr, IID_PPV_ARGS(&control));
    }
    // Failure leaves as a thrown HRESULT rather than a return value, so callers must catch an
    // HRESULT.
    if (FAILED(status))
        throw status;
    return control;
}

std::wstring ServingFile(IUnknown* object)
{
    // The object's first table of methods lies in the image of the library that made it.
    HMODULE module = nullptr;
    // The first pointer-sized field of a COM object is its vtable pointer, and the module
    // containing that address is taken as the server. The unchanged-refcount flag means the handle
    // must not be freed here.
    if (!object || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                       *reinterpret_cast<LPCWSTR*>(object), &module))
        return std::wstring();
    return ModuleFileName(module);
}

namespace {

// Any argument that is not a non-null BSTR gives an empty text. The length comes from
// SysStringLen, so embedded nulls are kept.
std::u16string Text(const VARIANTARG& argument)
{
    if (V_VT(&argument) != VT_BSTR || !V_BSTR(&argument))
        return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(V_BSTR(&argument)), SysStringLen(V_BSTR(&argument)));
}

}  // namespace

HRESULT STDMETHODCALLTYPE EventLog::Invoke(DISPID event, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                                           EXCEPINFO*, UINT*)
{
    static const char* const names[] = {"OnActivate", "OnClick",      "OnCreate",     "OnDblClick",
                                        "OnDestroy",  "OnDeactivate", "OnKeyPress",   "OnMouseEnter",
                                        "OnMouseLeave", "OnPaint",    "On_ReadData"};
    // Dispids 201 to 211 index the names in order: 207 is OnKeyPress and 211 is On_ReadData. Any
    // other id is refused.
    if (event < 201 || event > 211)
        return DISP_E_MEMBERNOTFOUND;
    std::string line = std::string("{\"event\":\"") + names[event - 201] + "\"";
    int error = 0;
    // DISPPARAMS holds the arguments last-first, so rgvarg[2] is the first argument, card_ID.
    // Error becomes -1 when it does not arrive as VT_I1.
    if (event == 211 && parameters && parameters->cArgs == 3) {
        // Reversed: Message, Error, card_ID.
        error = V_VT(&parameters->rgvarg[1]) == VT_I1 ? V_I1(&parameters->rgvarg[1]) : -1;
        line += ",\"card_ID\":" + JsonText(Text(parameters->rgvarg[2])) + ",\"Error\":" + std::to_string(error) +
                ",\"Message\":" + JsonText(Text(parameters->rgvarg[0]));
    } else if (event == 207 && parameters && parameters->cArgs == 1 &&
               V_VT(&parameters->rgvarg[0]) == (VT_I2 | VT_BYREF)) {
        // OnKeyPress's key arrives by reference, as a pointer to a short.
        line += ",\"Key\":" + std::to_string(*V_I2REF(&parameters->rgvarg[0]));
    }
    // error stays 0 for every event except a well-formed On_ReadData.
    onEvent_(line + "}", event, error);
    return S_OK;
}

DWORD ConnectEvents(IUnknown* control, IDispatch* sink)
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    // Each step runs only when the one before it succeeded, and the first failure is thrown. The
    // returned cookie is what Unadvise needs later.
    HRESULT status = control->QueryInterface(IID_PPV_ARGS(&container));
    if (SUCCEEDED(status))
        status = container->FindConnectionPoint(DIID_ITavrixEvents, &point);
    if (SUCCEEDED(status))
        status = point->Advise(sink, &cookie);
    if (FAILED(status))
        throw status;
    return cookie;
}

std::string FaultDescription(HRESULT status)
{
    ComPtr<IErrorInfo> info;
    // Only S_OK means error information was set; S_FALSE means there was none. Reading it takes it
    // from the thread.
    if (GetErrorInfo(0, &info) == S_OK) {
        BSTR description = nullptr;
        info->GetDescription(&description);
        if (description) {
            const std::u16string text(reinterpret_cast<const char16_t*>(description), SysStringLen(description));
            SysFreeString(description);
            const std::string json = JsonText(text);
            // JsonText gives a quoted JSON string; dropping its first and last characters leaves
            // the escaped contents for the caller to embed in a string of its own.
            return json.substr(1, json.size() - 2);
        }
    }
    char hex[32];
    // For example, E_FAIL gives "error 0x80004005".
    std::snprintf(hex, sizeof hex, "error 0x%08lX", static_cast<unsigned long>(status));
    return hex;
}
