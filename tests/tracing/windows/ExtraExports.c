/* What a general reader library exports beyond the seven entry points that the control calls:
   a function by name that leaves a last error, one by ordinal alone, one whose arguments travel
   in registers on x64; and, built with EXTRA_DATA, a table of data. */
#include <windows.h>

int __cdecl extra_answer(int value)
{
    SetLastError(1234);
    return value * 2 + 1;
}

int __cdecl extra_by_ordinal(int value) { return value + 100; }

double __cdecl extra_mix(int a, double b, int c, double d) { return a + b * 10 + c * 100 + d * 1000; }

#ifdef EXTRA_DATA
int extra_table[4] = {1, 2, 3, 4};
#endif
