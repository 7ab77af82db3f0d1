// Compiled only by the layering tests, as a source of a library is: its
// own header must be found, and the program's state or a phase header
// must not be.
#include LIBRARY_HEADER
#include REACHED_HEADER
