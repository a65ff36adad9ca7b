/* Another program on the terminal: loads the reader library by its path and calls what it
   exports beyond the control's seven, printing what each call gave and the last error it left.
   Built with IMPORTS_AT_START, it imports them instead (felica.dll found beside the program, as
   the loader finds a library a program imports), #50 by ordinal alone. */
#include <windows.h>

#include <stdio.h>

typedef int(__cdecl* IntCall)(int);
typedef double(__cdecl* MixCall)(int, double, int, double);

#ifdef IMPORTS_AT_START
__declspec(dllimport) int __cdecl extra_answer(int);
__declspec(dllimport) int __cdecl extra_by_ordinal(int);
__declspec(dllimport) double __cdecl extra_mix(int, double, int, double);
#endif

int main(int argc, char** argv)
{
#ifdef IMPORTS_AT_START
    (void)argc;
    (void)argv;
    IntCall answer = extra_answer, byOrdinal = extra_by_ordinal;
    MixCall mix = extra_mix;
#else
    if (argc != 2) {
        fprintf(stderr, "usage: export-caller LIBRARY\n");
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library) {
        printf("not loaded: %lu\n", GetLastError());
        return 1;
    }
    IntCall answer = (IntCall)(void*)GetProcAddress(library, "extra_answer");
    IntCall byOrdinal = (IntCall)(void*)GetProcAddress(library, MAKEINTRESOURCEA(50));
    MixCall mix = (MixCall)(void*)GetProcAddress(library, "extra_mix");
    if (!answer || !byOrdinal || !mix) {
        printf("missing:%s%s%s\n", answer ? "" : " extra_answer", byOrdinal ? "" : " #50", mix ? "" : " extra_mix");
        return 1;
    }
#endif
    /* Each twice: the first call of a passed-on function finds it, the second goes straight. */
    for (int i = 0; i < 2; ++i) {
        SetLastError(0);
        const int value = answer(20);
        printf("extra_answer(20) = %d, last error %lu\n", value, GetLastError());
        SetLastError(77);
        const int other = byOrdinal(1);
        printf("#50(1) = %d, last error %lu\n", other, GetLastError());
        printf("extra_mix(1, 2.5, 3, 4.25) = %.2f\n", mix(1, 2.5, 3, 4.25));
    }
    return 0;
}
