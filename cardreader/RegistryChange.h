// Writing and removing the reader object's registry rows as a change that can be undone: a
// registration that fails part-way puts back exactly what was there before it, and never
// deletes a key or value that someone else wrote.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Where classes are registered: HKEY_LOCAL_MACHINE\Software\Classes for the machine,
// HKEY_CURRENT_USER\Software\Classes for one user. Every key path below is under prefix.
struct ClassesRoot {
    HKEY root;
    std::wstring prefix;
};

ClassesRoot MachineClasses();
ClassesRoot UserClasses();

// A series of writes that is undone when it goes out of scope without Keep().
class RegistryChange {
public:
    explicit RegistryChange(ClassesRoot root) : root_(std::move(root)) {}
    ~RegistryChange();
    RegistryChange(const RegistryChange&) = delete;
    RegistryChange& operator=(const RegistryChange&) = delete;

    // Sets one REG_SZ value (an empty name is the key's default value), creating the keys
    // along the path. Raises a PlatformFault when the registry refuses.
    void Write(const std::wstring& keyPath, const std::wstring& name, const std::wstring& value);
    void Keep() noexcept { kept_ = true; }

private:
    struct Previous {
        std::wstring keyPath, name;
        std::optional<std::vector<BYTE>> data;  // nothing: the value did not exist
        DWORD type = REG_NONE;
    };
    ClassesRoot root_;
    std::vector<std::wstring> createdKeys_;  // in the order they were created
    std::vector<Previous> previousValues_;
    bool kept_ = false;
};

// Deletes the key when it exists and has no subkey (a key holding another's subkey stays, as
// it is). Returns ERROR_SUCCESS, also for a missing key or one that stays for its subkeys, or
// the registry's error when the key could not be deleted.
LSTATUS RemoveKey(const ClassesRoot& root, const std::wstring& keyPath) noexcept;
