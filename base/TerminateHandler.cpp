// An exception that nothing catches ends the host either way. The runtime's own handler
// first prints the exception's type, demangled: its demangler alone is a sixth of the
// library's size. Every COM entry point is a guard, so this never runs in practice.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
}  // namespace __gnu_cxx
