/*
 * Forwards each 64-bit hash call's data, length and seed unchanged to xxHash's seeded XXH3.
 */
#include "hash.hpp"

#include <xxhash.h>

extern "C" std::uint64_t quorlane_cista_xxh3_64bits_with_seed(const void* data,
                                                              std::size_t length,
                                                              std::uint64_t seed) {
    return XXH3_64bits_withSeed(data, length, seed);
}
