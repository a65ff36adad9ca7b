/* The neighbour that LibraryNeedingNeighbour.c imports. */
__declspec(dllexport) unsigned int neighbour_value(void) { return 1; }
