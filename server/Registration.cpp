// Registration: the type library and the class entries, written and removed in the
// order containers and the platform's own tools expect.
#include "Registration.h"

#include <oleauto.h>

#include "ControlFactory.h"
#include "DecimalText.h"
#include "FactoryList.h"
#include "Fault.h"
#include "RegistryView.h"
#include "ServerModule.h"

namespace {

// The braced text of a GUID is 38 characters and a null, so 40 holds it. The zeroed buffer means a
// failed conversion returns an empty text rather than garbage.
std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// This looks an export up in OLEAUT32.DLL only if that library is already loaded; it never loads
// it. It returns null when the library is not loaded or the name is not exported, so callers can
// fall back. The cast through void* turns the FARPROC into the requested function type.
template <typename Function>
Function OleAutomationFunction(const char* name)
{
    HMODULE module = GetModuleHandleW(L"OLEAUT32.DLL");
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The library path under "InprocServer32": its short form when the path holds a blank.
std::wstring InprocServerPath(const std::wstring& path)
{
    if (path.find(L' ') == std::wstring::npos)
        return path;
    wchar_t shortForm[MAX_PATH];
    // GetShortPathNameW returns 0 on failure and the size it needs (MAX_PATH or more) when the
    // buffer is too small. Either result keeps the long path.
    const DWORD length = GetShortPathNameW(path.c_str(), shortForm, MAX_PATH);
    // Without a short form the long path stands: quoted paths are not read by every host,
    // but an unquoted long path still names the file.
    return length == 0 || length >= MAX_PATH ? path : std::wstring(shortForm, length);
}

}  // namespace

// Every key path below is joined to this prefix. Per user, "CLSID\\{…}" becomes
// "Software\\Classes\\CLSID\\{…}" under HKEY_CURRENT_USER; machine-wide it stays as it is under
// HKEY_CLASSES_ROOT.
RegistryRoot GetRegRootAndPrefix()
{
    return PerUserRegistration ? RegistryRoot{HKEY_CURRENT_USER, L"Software\\Classes\\"}
                               : RegistryRoot{HKEY_CLASSES_ROOT, L""};
}

void WriteRegEntry(const RegistryRoot& root, const std::wstring& keyPath, const std::wstring& name,
                   const std::wstring& value)
{
    HKEY key = nullptr;
    // This creates any missing parent keys along the path. A failure either to create the key or
    // to set the value throws Fault, so a registration stops at the first entry it cannot write.
    LONG status = RegCreateKeyExW(root.root, (root.prefix + keyPath).c_str(), 0, const_cast<LPWSTR>(L""),
                                  REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        // The terminating null is part of the data: an empty text is one null character.
        status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS)
        throw Fault(u"システム レジストリ に書き込めません");
}

void RemoveRegKey(const RegistryRoot& root, const std::wstring& keyPath)
{
    // RegDeleteKeyW deletes only a key without subkeys, and its result is ignored. A missing key
    // is therefore no error, but callers must remove children before their parents.
    RegDeleteKeyW(root.root, (root.prefix + keyPath).c_str());
}

void ServerModule::UpdateRegistry(bool doRegister)
{
    // The type library goes first, then the class entries of each factory this module owns.
    if (ITypeLib* library = TypeLib()) {
        const std::wstring file = ServerFileName();
        if (doRegister) {
            // This is the folder of the server file with its trailing backslash: "C:\\x\\a.ocx"
            // gives "C:\\x\\". With no backslash, npos + 1 is 0 and the folder is empty.
            const std::wstring helpFolder = file.substr(0, file.find_last_of(L'\\') + 1);
            using Register = HRESULT(WINAPI*)(ITypeLib*, LPOLESTR, LPOLESTR);
            // The per-user function is looked up only for a per-user registration; when it is
            // absent, the machine-wide RegisterTypeLib is used instead.
            Register registerLibrary = PerUserRegistration ? OleAutomationFunction<Register>("RegisterTypeLibForUser")
                                                           : nullptr;
            if (!registerLibrary)
                registerLibrary = &RegisterTypeLib;
            if (FAILED(registerLibrary(library, const_cast<LPOLESTR>(file.c_str()),
                                       const_cast<LPOLESTR>(helpFolder.c_str()))))
                throw Fault(u"タイプ ライブラリを登録できません");
        } else {
            using Unregister = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
            Unregister unregisterLibrary = PerUserRegistration
                                               ? OleAutomationFunction<Unregister>("UnRegisterTypeLibForUser")
                                               : nullptr;
            if (!unregisterLibrary)
                unregisterLibrary = OleAutomationFunction<Unregister>("UnRegisterTypeLib");
            // If neither unregister function is exported, the type library entries stay and only
            // the class entries are removed. The unregister call's own result is ignored.
            if (unregisterLibrary) {
                TLIBATTR* attr = nullptr;
                if (FAILED(library->GetLibAttr(&attr)))
                    throw Fault(u"タイプ ライブラリの属性を読めません");
                // The attributes are copied because the pointer is no longer valid after
                // ReleaseTLibAttr.
                const TLIBATTR copy = *attr;
                library->ReleaseTLibAttr(attr);
                unregisterLibrary(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
            }
        }
    }
    FactoryList::Instance().ForEachOf(this, [doRegister](ControlFactory* factory) {
        // Factories with Internal instancing are never written or removed.
        if (factory->Instancing != InstancingMode::Internal)
            factory->UpdateRegistry(doRegister);
    });
}

void ControlFactory::UpdateRegistry(bool doRegister)
{
    const RegistryRoot root = GetRegRootAndPrefix();
    const std::wstring classKey = L"CLSID\\" + GuidText(ClassID);
    const std::wstring progId = ProgID();
    const std::wstring file = Owner.ServerFileName();

    if (!doRegister) {
        // Removal runs deepest first (each Verb\\n before Verb, MiscStatus\\1 before MiscStatus),
        // because RemoveRegKey cannot delete a key that still has subkeys.
        for (const auto& verb : Verbs)
            RemoveRegKey(root, classKey + L"\\Verb\\" + DecimalText<wchar_t>(verb.first));
        for (const wchar_t* subkey : {L"\\Verb", L"\\Control", L"\\ToolboxBitmap32", L"\\MiscStatus\\1",
                                      L"\\MiscStatus", L"\\TypeLib", L"\\Version"})
            RemoveRegKey(root, classKey + subkey);
        const std::wstring serverKey = classKey + L"\\" + ServerModule::ServerKey;
        if (!progId.empty())
            RemoveRegKey(root, classKey + L"\\ProgID");
        RemoveRegKey(root, serverKey);
        // 64-bit Windows keeps one ProgID key for both registry views: while the other build
        // still serves the class, the ProgID stays for it.
        if (!progId.empty() && !RegistryKeyExistsInTheOtherView(root.root, root.prefix + serverKey)) {
            RemoveRegKey(root, progId + L"\\Clsid");
            RemoveRegKey(root, progId);
        }
        // The class key goes last, once all its subkeys are gone.
        RemoveRegKey(root, classKey);
        return;
    }

    // The attributes are zeroed, so a server without a type library writes Version "0.0".
    TLIBATTR library{};
    if (ITypeLib* typeLib = Owner.TypeLib()) {
        TLIBATTR* attr = nullptr;
        if (FAILED(typeLib->GetLibAttr(&attr)))
            throw Fault(u"タイプ ライブラリの属性を読めません");
        library = *attr;
        typeLib->ReleaseTLibAttr(attr);
    }
    const std::wstring serverKey = classKey + L"\\" + ServerModule::ServerKey;
    WriteRegEntry(root, classKey, L"", Description);
    WriteRegEntry(root, serverKey, L"", InprocServerPath(file));
    const wchar_t* threadingWords[] = {nullptr, L"Apartment", L"Free", L"Both", L"Neutral"};
    // ThreadingModel indexes this array; index 0 writes no ThreadingModel value at all.
    if (const wchar_t* word = threadingWords[static_cast<int>(ThreadingModel)])
        WriteRegEntry(root, serverKey, L"ThreadingModel", word);
    if (!progId.empty()) {
        WriteRegEntry(root, progId, L"", Description);
        WriteRegEntry(root, progId + L"\\Clsid", L"", GuidText(ClassID));
        WriteRegEntry(root, classKey + L"\\ProgID", L"", progId);
    }
    // A library at major 1, minor 0 gives "1.0".
    WriteRegEntry(root, classKey + L"\\Version", L"",
                  DecimalText<wchar_t>(library.wMajorVerNum) + L"." + DecimalText<wchar_t>(library.wMinorVerNum));
    WriteRegEntry(root, classKey + L"\\TypeLib", L"", GuidText(library.guid));
    WriteRegEntry(root, classKey + L"\\MiscStatus", L"", L"0");
    WriteRegEntry(root, classKey + L"\\MiscStatus\\1", L"", DecimalText<wchar_t>(MiscStatus));
    // The value is the file and the bitmap's resource number, e.g. "C:\\x\\a.ocx,1".
    WriteRegEntry(root, classKey + L"\\ToolboxBitmap32", L"", file + L"," + DecimalText<wchar_t>(ToolboxBitmapID));
    WriteRegEntry(root, classKey + L"\\Control", L"", L"");
    WriteRegEntry(root, classKey + L"\\Verb", L"", L"");
    // Each verb goes under Verb\\<number> as its text followed by ",0,2": the pair (0, "&Edit")
    // gives Verb\\0 = "&Edit,0,2".
    for (const auto& verb : Verbs)
        WriteRegEntry(root, classKey + L"\\Verb\\" + DecimalText<wchar_t>(verb.first), L"", verb.second + L",0,2");
}
