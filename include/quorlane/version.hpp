// The library's version.
#pragma once

#include "quorlane/export.hpp"

extern "C" {
/// The library's version as "MAJOR.MINOR.PATCH", a NUL-terminated static string.
QUORLANE_API const char* quorlane_version(void);
}
