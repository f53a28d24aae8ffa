// The one export macro of the library.
#pragma once

// Everything in the library is hidden unless marked: only the public API and the
// exception classes (which must keep one type identity across the library boundary so
// that callers can catch them) carry this macro.
#if defined(_WIN32)
#define QUORLANE_API
#else
#define QUORLANE_API __attribute__((visibility("default")))
#endif
