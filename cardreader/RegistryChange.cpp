/*
 * Undoes registry writes that are not kept. Write records each key it is about to create and each
 * value it replaces. The destructor then restores the values newest first and removes the created
 * keys in reverse order. RemoveKey deletes only keys without subkeys, so undoing leaves a key in
 * place when another writer's subkey now sits under it.
 */
#include "RegistryChange.h"

#include "Fault.h"
#include "RegistryView.h"

ClassesRoot MachineClasses() { return {HKEY_LOCAL_MACHINE, L"Software\\Classes\\"}; }

ClassesRoot UserClasses() { return {HKEY_CURRENT_USER, L"Software\\Classes\\"}; }

RegistryChange::~RegistryChange()
{
    if (kept_)
        return;
    // Newest first, so when one value was written twice its true original, recorded by the first
    // Write, is put back last.
    for (auto value = previousValues_.rbegin(); value != previousValues_.rend(); ++value) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root_.root, (root_.prefix + value->keyPath).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            continue;
        const wchar_t* name = value->name.empty() ? nullptr : value->name.c_str();
        // No data means the value did not exist before, so the value is deleted rather than set.
        if (value->data)
            RegSetValueExW(key, name, 0, value->type, value->data->data(), static_cast<DWORD>(value->data->size()));
        else
            RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
    // Reverse order removes "CLSID\{g}\InprocServer32" before "CLSID\{g}", since RemoveKey skips a
    // key that still has subkeys.
    for (auto key = createdKeys_.rbegin(); key != createdKeys_.rend(); ++key)
        RemoveKey(root_, *key);
}

void RegistryChange::Write(const std::wstring& keyPath, const std::wstring& name, const std::wstring& value)
{
    // Each key along the path that is missing now is ours to take away again.
    for (size_t end = keyPath.find(L'\\');; end = keyPath.find(L'\\', end + 1)) {
        const std::wstring part = keyPath.substr(0, end);
        if (!RegistryKeyExists(root_.root, root_.prefix + part))
            createdKeys_.push_back(part);
        if (end == std::wstring::npos)
            break;
    }
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root_.root, (root_.prefix + keyPath).c_str(), 0, nullptr, 0,
                                     KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        const wchar_t* valueName = name.empty() ? nullptr : name.c_str();
        Previous previous{keyPath, name, std::nullopt, REG_NONE};
        DWORD size = 0;
        bool known = true;  // a value there that cannot be read is never deleted on the way back
        // The first query only learns the size. A missing value leaves previous.data empty, which
        // marks it for deletion on undo.
        if (RegQueryValueExW(key, valueName, nullptr, &previous.type, nullptr, &size) == ERROR_SUCCESS) {
            std::vector<BYTE> data(size);
            known = RegQueryValueExW(key, valueName, nullptr, &previous.type, data.data(), &size) == ERROR_SUCCESS;
            data.resize(size);
            previous.data = std::move(data);
        }
        status = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        // A failed set changed nothing, so there is nothing to restore.
        if (status == ERROR_SUCCESS && known)
            previousValues_.push_back(std::move(previous));
    }
    if (status != ERROR_SUCCESS)
        throw PlatformFault(HRESULT_FROM_WIN32(status), u"cannot write the registry");
}

LSTATUS RemoveKey(const ClassesRoot& root, const std::wstring& keyPath) noexcept
{
    const std::wstring path = root.prefix + keyPath;
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(root.root, path.c_str(), 0, KEY_READ, &key);
    // A key that is already gone counts as removed.
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    DWORD subkeys = 0;
    status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return status;
    // The key stays for its subkeys and still reports success.
    if (subkeys > 0)
        return ERROR_SUCCESS;
    status = RegDeleteKeyW(root.root, path.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}
