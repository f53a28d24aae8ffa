// The library's one 64-bit hash: every XXH3 computation of the archive code goes through it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
__attribute__((visibility("hidden"))) std::uint64_t quorlane_cista_xxh3_64bits_with_seed(
    const void* data, std::size_t length, std::uint64_t seed);
}
