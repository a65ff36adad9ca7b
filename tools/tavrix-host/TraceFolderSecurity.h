// Who may reach the folder that trace install makes for a trace file named with --file: SYSTEM
// and administrators in full, and the users logged on at the terminal (whoever runs the program
// that reads cards) to create, append, read, roll over and delete files there. Nobody else: the
// folder keeps nothing of the ACL above it (a drive's root lets every authenticated user in),
// and the trace files it holds take the same list.
#pragma once

#include <windows.h>

#include <memory>

// The list as SDDL: protected, and inherited by the files and folders made in it.
constexpr wchar_t TraceFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;IU)";

class TraceFolderSecurity {
public:
    TraceFolderSecurity();
    // For CreateDirectoryW; null when the descriptor could not be made (out of memory).
    SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

private:
    struct LocalFreer {
        void operator()(void* memory) const { LocalFree(memory); }
    };
    std::unique_ptr<void, LocalFreer> descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};
