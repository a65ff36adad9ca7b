// Reads a card with the Tavrix control from C++, early bound through the header generated
// from the control's IDL, and prints what On_ReadData delivers.
//
//   read_card [ctype]
//
// Build it for the architecture of the control it uses: as a 32-bit program for bin\Norvane.ocx
// (x86), as a 64-bit program for bin\x64\Norvane.ocx (x64), from the SDK's folder:
//   mingw-w64 (x64; i686-w64-mingw32-g++ for x86). -static puts the C++ runtime inside the
//   program, so the terminal needs no libstdc++-6.dll or libgcc_s_*.dll beside it:
//     x86_64-w64-mingw32-g++ -std=c++17 -O2 -static -Iinclude -o read_card.exe samples/cpp/read_card.cpp include/Tavrix_i.c -lole32 -loleaut32 -luuid
//   Visual C++ (a "x64 Native Tools" or "x86 Native Tools" prompt):
//     cl /EHsc /std:c++17 /Iinclude samples\cpp\read_card.cpp include\Tavrix_i.c ole32.lib oleaut32.lib uuid.lib
// Exit status: 0 a good read, 1 a failed read (On_ReadData with Error 1), 2 the call failed.
// Texts are printed in UTF-8 (the console is switched to it), so the Japanese messages read right.
#include <windows.h>

#include <ocidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

#include "Tavrix_h.h"

using Microsoft::WRL::ComPtr;

namespace {

// A BSTR as UTF-8, by its length: a card number of another ctype holds U+0000, which would end
// it early if it were read as a C string; control characters are shown as \u0000.
std::string Utf8(BSTR text)
{
    std::string out;
    const UINT length = SysStringLen(text);
    for (UINT i = 0; i < length;) {
        if (text[i] < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(text[i++]));
            out += escaped;
            continue;
        }
        UINT end = i;
        while (end < length && text[end] >= 0x20)
            ++end;
        char buffer[1024];
        int count = end - i > 256 ? 256 : static_cast<int>(end - i);
        if (count == 256 && IS_HIGH_SURROGATE(text[i + count - 1]))
            --count;  // a pair of surrogates stays whole
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text + i, count, buffer, sizeof buffer, nullptr, nullptr);
        out.append(buffer, bytes > 0 ? bytes : 0);
        i += count;
    }
    return out;
}

// The event sink: IDispatch, answering for ITavrixEvents.
class Events : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_ITavrixEvents)) {
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the stack of Run
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID event, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        // On_ReadData(card_ID, Error, Message), its arguments reversed; the form's own events
        // (DISPIDs 201 to 210) arrive here too and are let pass.
        if (event != 211 || !parameters || parameters->cArgs != 3)
            return S_OK;
        const VARIANT& card = parameters->rgvarg[2];
        const VARIANT& code = parameters->rgvarg[1];
        const VARIANT& message = parameters->rgvarg[0];
        if (V_VT(&card) != VT_BSTR || V_VT(&code) != VT_I1 || V_VT(&message) != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        error = V_I1(&code);
        if (error == 0)
            std::printf("On_ReadData: Error 0, card_ID %s (%u characters)\n", Utf8(V_BSTR(&card)).c_str(),
                        SysStringLen(V_BSTR(&card)));
        else  // the control's message (messages.md explains each)
            std::printf("On_ReadData: Error %d, Message %s\n", error, Utf8(V_BSTR(&message)).c_str());
        return S_OK;
    }
    int error = -1;
};

int Failed(const char* what, HRESULT status)
{
    std::printf("%s: 0x%08lX\n", what, static_cast<unsigned long>(status));
    return 2;
}

int Run(const wchar_t* ctype)
{
    ComPtr<ITavrix> tavrix;
    HRESULT status = CoCreateInstance(CLSID_Tavrix, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&tavrix));
    if (FAILED(status))  // 0x80040154: not registered for this program's architecture
        return Failed("The control is not registered", status);

    Events events;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    if (FAILED(status = tavrix.As(&container)) ||
        FAILED(status = container->FindConnectionPoint(DIID_ITavrixEvents, &point)))
        return Failed("The control offers no events", status);
    // The control takes one sink: a second Advise gets CONNECT_E_CANNOTCONNECT.
    if (FAILED(status = point->Advise(&events, &cookie)))
        return Failed("The control refused the event sink", status);

    BSTR argument = SysAllocString(ctype);
    if (!argument) {
        point->Unadvise(cookie);
        return Failed("Out of memory", E_OUTOFMEMORY);
    }
    status = tavrix->Read_Card(argument);  // On_ReadData arrives before this returns
    SysFreeString(argument);
    if (FAILED(status)) {
        // The control leaves its text as error information; it answers S_FALSE for ITavrix in
        // ISupportErrorInfo, so ask for it here rather than rely on the interface's answer.
        ComPtr<IErrorInfo> info;
        BSTR description = nullptr;
        if (GetErrorInfo(0, &info) == S_OK)
            info->GetDescription(&description);
        std::printf("Read_Card failed: 0x%08lX, %s\n", static_cast<unsigned long>(status),
                    description ? Utf8(description).c_str() : "(no description)");
        SysFreeString(description);
    }
    point->Unadvise(cookie);
    return FAILED(status) ? 2 : events.error == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    wchar_t ctype[32] = L"EDY";
    if (argc > 1 && !MultiByteToWideChar(CP_ACP, 0, argv[1], -1, ctype, 32))
        return Failed("The card type is too long", HRESULT_FROM_WIN32(GetLastError()));
    SetConsoleOutputCP(CP_UTF8);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return Failed("COM did not start", E_UNEXPECTED);
    const int result = Run(ctype);  // every reference released before COM ends
    CoUninitialize();
    return result;
}
