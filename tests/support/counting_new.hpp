// Replaces the global operator new of the program that includes it (in one source file
// only), counting every call: the tests of what a render allocates are programs of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace quorlane_test {
inline std::atomic<std::uint64_t> allocations{0};
}

// Not inlined: a free() inlined where the compiler saw the matching new would be reported
// as a mismatched deallocation.
__attribute__((noinline)) void* operator new(std::size_t size) {
    quorlane_test::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too: a library that allocates with them (the JSON reader does) must free
// through the same pair of functions.
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    quorlane_test::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
