/*
 * Returns QUORLANE_VERSION_TEXT through an extern "C" function, so C code can call it without C++
 * name mangling.
 */
#include "quorlane/version.hpp"

extern "C" const char* quorlane_version(void) { return QUORLANE_VERSION_TEXT; }
