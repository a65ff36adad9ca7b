/* A reader library in miniature that cannot load without its neighbour DLL. */
__declspec(dllimport) unsigned int neighbour_value(void);

__declspec(dllexport) unsigned int initialize_library(void) { return neighbour_value(); }
