// White-box helpers: the library's archive internals (a copy of them lives in every test
// program that includes these headers) and archive bytes at a chosen alignment.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "archive/cista_loader.hpp"
#include "archive_tables.hpp"

namespace archive_internal {

namespace qb = quorlane_benchmark;

/// A copy of archive bytes whose first byte sits `shift` bytes past an 8-aligned address.
class PlacedBytes {
public:
    explicit PlacedBytes(const archive_tables::Bytes& bytes, std::size_t shift = 0)
        : words_((bytes.size() + shift) / 8 + 2, 0), shift_(shift), size_(bytes.size()) {
        if (!bytes.empty()) {
            std::memcpy(base(), bytes.data(), bytes.size());
        }
    }
    const unsigned char* base() const {
        return reinterpret_cast<const unsigned char*>(words_.data()) + shift_;
    }
    unsigned char* base() { return reinterpret_cast<unsigned char*>(words_.data()) + shift_; }
    std::string_view view() const {
        return std::string_view(reinterpret_cast<const char*>(base()), size_);
    }

private:
    std::vector<std::uint64_t> words_;
    std::size_t shift_;
    std::size_t size_;
};

}  // namespace archive_internal
