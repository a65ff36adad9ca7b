#include "Registration.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "CardReader_h.h"
#include "CardReaderNames.h"
#include "ErrorReporting.h"
#include "LibraryState.h"
#include "ModuleFileName.h"
#include "RegistryChange.h"
#include "RegistryView.h"
#include "TypeInformation.h"

using Microsoft::WRL::ComPtr;

namespace {

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring Hex(unsigned value)
{
    wchar_t text[16];
    wsprintfW(text, L"%x", value);
    return text;
}

struct Row {
    std::wstring key;   // below the classes root
    std::wstring name;  // empty: the key's default value
    std::wstring value;
};

// The rows, the shared ones apart: 64-bit Windows keeps one ProgID key and one type library key
// for both architectures, and only this build's system under the type library is its own.
struct Rows {
    std::vector<Row> own;     // parents before their subkeys
    std::vector<Row> shared;
    std::wstring localeKey, libraryIdKey;  // keys with no value of their own, above the rows
    std::wstring otherBuildsServer;  // found in the other view while the other build is registered
    std::wstring otherBuildsLibrary;  // the type library's entry for the other build's system
};

Rows RowsFor(const std::wstring& file, const TLIBATTR& library)
{
    // Automation's own proxy for dual interfaces, which marshals through the type library.
    const std::wstring universalMarshaler = L"{00020424-0000-0000-C000-000000000046}";
    const std::wstring classKey = L"CLSID\\" + GuidText(CLSID_CardReader);
    const std::wstring interfaceKey = L"Interface\\" + GuidText(IID_ICardReader);
    const std::wstring libraryId = GuidText(library.guid);
    const std::wstring version = Hex(library.wMajorVerNum) + L"." + Hex(library.wMinorVerNum);
    const std::wstring libraryKey = L"TypeLib\\" + libraryId + L"\\" + version;
    const std::wstring localeKey = libraryKey + L"\\" + Hex(library.lcid);
    const bool win64 = library.syskind == SYS_WIN64;
    const std::wstring folder = file.substr(0, file.find_last_of(L'\\') + 1);
    Rows rows;
    rows.own = {
        {classKey, L"", CardReaderClassName},
        {classKey + L"\\InprocServer32", L"", file},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\ProgID", L"", CardReaderProgId},
        {classKey + L"\\TypeLib", L"", libraryId},
        {classKey + L"\\Version", L"", version},
        {interfaceKey, L"", CardReaderInterfaceName},
        {interfaceKey + L"\\ProxyStubClsid", L"", universalMarshaler},
        {interfaceKey + L"\\ProxyStubClsid32", L"", universalMarshaler},
        {interfaceKey + L"\\TypeLib", L"", libraryId},
        {interfaceKey + L"\\TypeLib", L"Version", version},
        {localeKey + (win64 ? L"\\win64" : L"\\win32"), L"", file},
    };
    rows.shared = {
        {CardReaderProgId, L"", CardReaderClassName},
        {std::wstring(CardReaderProgId) + L"\\Clsid", L"", GuidText(CLSID_CardReader)},
        {libraryKey, L"", L"Norvane Card Reader " + version + L" Type Library"},
        {libraryKey + L"\\FLAGS", L"", std::to_wstring(library.wLibFlags)},
        {libraryKey + L"\\HELPDIR", L"", folder},
    };
    rows.localeKey = localeKey;
    rows.libraryIdKey = L"TypeLib\\" + libraryId;
    rows.otherBuildsServer = classKey + L"\\InprocServer32";
    rows.otherBuildsLibrary = localeKey + (win64 ? L"\\win32" : L"\\win64");
    return rows;
}

// Whether the other architecture's registration still uses the shared rows: its class in the
// other view, or its type library entry, which 64-bit Windows keeps beside this build's.
bool OtherBuildRegistered(const ClassesRoot& root, const Rows& rows)
{
    return RegistryKeyExistsInTheOtherView(root.root, root.prefix + rows.otherBuildsServer) ||
           RegistryKeyExists(root.root, root.prefix + rows.otherBuildsLibrary) ||
           RegistryKeyExistsInTheOtherView(root.root, root.prefix + rows.otherBuildsLibrary);
}

void Register(const ClassesRoot& root, const Rows& rows)
{
    RegistryChange change(root);
    for (const std::vector<Row>* group : {&rows.shared, &rows.own})
        for (const Row& row : *group)
            change.Write(row.key, row.name, row.value);
    change.Keep();
}

// Removes the keys of the rows, subkeys first; gives the first failure, after trying every key.
LSTATUS RemoveRows(const ClassesRoot& root, const std::vector<Row>& rows)
{
    LSTATUS first = ERROR_SUCCESS;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const LSTATUS status = RemoveKey(root, row->key);
        if (first == ERROR_SUCCESS)
            first = status;
    }
    return first;
}

LSTATUS Unregister(const ClassesRoot& root, const Rows& rows)
{
    LSTATUS status = RemoveRows(root, rows.own);
    if (OtherBuildRegistered(root, rows))
        return status;
    const LSTATUS locale = RemoveKey(root, rows.localeKey);
    if (status == ERROR_SUCCESS)
        status = locale;
    const LSTATUS shared = RemoveRows(root, rows.shared);
    if (status == ERROR_SUCCESS)
        status = shared;
    // Another version of the library keeps its identifier's key.
    const LSTATUS parent = RemoveKey(root, rows.libraryIdKey);
    return status == ERROR_SUCCESS ? parent : status;
}

}  // namespace

HRESULT UpdateRegistration(bool doRegister, bool perUser) noexcept
{
    try {
        const std::wstring file = ModuleFileName(LibraryInstance);
        if (file.empty())
            return E_FAIL;
        // A file whose type library cannot be read changes nothing.
        const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
        TLIBATTR* attributes = nullptr;
        if (FAILED(library->GetLibAttr(&attributes)))
            return E_FAIL;
        const TLIBATTR copy = *attributes;
        library->ReleaseTLibAttr(attributes);
        const ClassesRoot root = perUser ? UserClasses() : MachineClasses();
        const Rows rows = RowsFor(file, copy);
        if (doRegister) {
            Register(root, rows);
            return S_OK;
        }
        const LSTATUS status = Unregister(root, rows);
        return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
    } catch (const PlatformFault& fault) {
        return fault.status() < 0 ? fault.status() : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}
