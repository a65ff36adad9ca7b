// The forwarding thunks (see ForwardThunks.h). Each thunk jumps through its slot; a slot starts
// at a stub that gives the thunk's index to the resolver, which keeps the caller's registers
// (arguments passed in them included), finds the function, puts it in the slot and jumps there
// with the stack as the caller left it. The caller's last error is kept across the lookup.
#include <windows.h>

#include <cstdint>

#include "ForwardThunks.h"
#include "TracedLibrary.h"

#ifdef __i386__
#define SYMBOL(name) "_" #name
#define SLOT ".long "
#define SLOT_SIZE "4"
#define THUNK_JUMP "jmp *" SYMBOL(forward_slots) "+4*fwd_i\n"
#define STUB_INDEX "push $fwd_i\n"
#else
#define SYMBOL(name) #name
#define SLOT ".quad "
#define SLOT_SIZE "8"
#define THUNK_JUMP "jmp *" SYMBOL(forward_slots) "+8*fwd_i(%rip)\n"
#define STUB_INDEX "mov $fwd_i, %r10d\n"
#endif
#define STRINGIFY(value) #value
#define ASM_NUMBER(value) STRINGIFY(value)
#define THUNK_COUNT 1024
#define THUNK_SIZE 8
static_assert(THUNK_COUNT == ForwardThunkCount && THUNK_SIZE == ForwardThunkSize);

extern "C" void* forward_slots[ForwardThunkCount];
extern "C" void* forward_target(uint32_t index);

// The thunks, then the stubs, then the slots, each stub 16 bytes from the next.
asm(".text\n"
    ".balign 16\n"
    ".globl " SYMBOL(forward_thunks) "\n"
    SYMBOL(forward_thunks) ":\n"
    ".set fwd_i, 0\n"
    ".rept " ASM_NUMBER(THUNK_COUNT) "\n"
    THUNK_JUMP
    ".balign " ASM_NUMBER(THUNK_SIZE) ", 0xCC\n"
    ".set fwd_i, fwd_i + 1\n"
    ".endr\n"
    ".balign 16\n"
    "forward_stubs:\n"
    ".set fwd_i, 0\n"
    ".rept " ASM_NUMBER(THUNK_COUNT) "\n"
    STUB_INDEX
    "jmp forward_resolve\n"
    ".balign 16, 0xCC\n"
    ".set fwd_i, fwd_i + 1\n"
    ".endr\n"
    ".data\n"
    ".balign " SLOT_SIZE "\n"
    ".globl " SYMBOL(forward_slots) "\n"
    SYMBOL(forward_slots) ":\n"
    ".set fwd_i, 0\n"
    ".rept " ASM_NUMBER(THUNK_COUNT) "\n"
    SLOT "forward_stubs + 16 * fwd_i\n"
    ".set fwd_i, fwd_i + 1\n"
    ".endr\n"
    ".text\n");

#ifdef __i386__
// The index on the stack above the caller's return address becomes the function's address, and
// the return jumps there. eax, ecx and edx carry arguments in some conventions: they are kept.
asm(".text\n"
    "forward_resolve:\n"
    "push %ecx\n"
    "push %edx\n"
    "push %eax\n"
    "pushl 12(%esp)\n"
    "call " SYMBOL(forward_target) "\n"
    "add $4, %esp\n"
    "mov %eax, 12(%esp)\n"
    "pop %eax\n"
    "pop %edx\n"
    "pop %ecx\n"
    "ret\n"
    ".text\n");
#else
// The four argument registers and the four argument vector registers kept around the call, with
// unwind data, since the lookup can raise an exception.
asm(".text\n"
    ".seh_proc forward_resolve\n"
    "forward_resolve:\n"
    "push %rcx\n"
    ".seh_pushreg %rcx\n"
    "push %rdx\n"
    ".seh_pushreg %rdx\n"
    "push %r8\n"
    ".seh_pushreg %r8\n"
    "push %r9\n"
    ".seh_pushreg %r9\n"
    "sub $0x68, %rsp\n"
    ".seh_stackalloc 0x68\n"
    ".seh_endprologue\n"
    "movdqu %xmm0, 0x20(%rsp)\n"
    "movdqu %xmm1, 0x30(%rsp)\n"
    "movdqu %xmm2, 0x40(%rsp)\n"
    "movdqu %xmm3, 0x50(%rsp)\n"
    "mov %r10d, %ecx\n"
    "call " SYMBOL(forward_target) "\n"
    "movdqu 0x20(%rsp), %xmm0\n"
    "movdqu 0x30(%rsp), %xmm1\n"
    "movdqu 0x40(%rsp), %xmm2\n"
    "movdqu 0x50(%rsp), %xmm3\n"
    "add $0x68, %rsp\n"
    "pop %r9\n"
    "pop %r8\n"
    "pop %rdx\n"
    "pop %rcx\n"
    "jmp *%rax\n"
    ".seh_endproc\n"
    ".text\n");
#endif

namespace {

// The name under which this library exports the thunk of index, or the ordinal when it has none.
LPCSTR ExportOf(uint32_t index) noexcept
{
    HMODULE own = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&forward_target), &own))
        return nullptr;
    const auto base = reinterpret_cast<const BYTE*>(own);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (entry.VirtualAddress == 0)
        return nullptr;
    const auto directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    if (index >= directory->NumberOfFunctions)
        return nullptr;
    const auto names = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    const auto ordinals = reinterpret_cast<const WORD*>(base + directory->AddressOfNameOrdinals);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
        if (ordinals[i] == index)
            return reinterpret_cast<LPCSTR>(base + names[i]);
    }
    return MAKEINTRESOURCEA(directory->Base + index);
}

}  // namespace

extern "C" void* forward_target(uint32_t index)
{
    const DWORD error = GetLastError();
    FARPROC target = nullptr;
    const LPCSTR name = index < ForwardThunkCount ? ExportOf(index) : nullptr;
    const TracedBinding binding = Traced(false);
    if (name && binding.module)
        target = GetProcAddress(binding.module, name);
    if (!target) {
        // As a program whose delay-loaded function cannot be found: the caller's call cannot go on.
        const ULONG_PTR arguments[] = {index};
        RaiseException(0xC06D007F, EXCEPTION_NONCONTINUABLE, 1, arguments);
    }
    InterlockedExchangePointer(&forward_slots[index], reinterpret_cast<void*>(target));
    SetLastError(error);
    return reinterpret_cast<void*>(target);
}
