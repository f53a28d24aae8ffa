// A white-box view of a loaded archive's state, for tests of the loader: where the loader's
// copy of the bytes is and where its validated graph record lies inside it. (The state
// itself is defined in cista.cpp; see there.)
#pragma once

#include <cstddef>

#include "quorlane/archive.hpp"

namespace quorlane {
namespace detail {

struct ArchivedTemplateBytes {
    const unsigned char* data = nullptr;  // the loader's copy of the archive
    std::size_t size = 0;
    const void* graph = nullptr;  // the validated ArchiveGraph record inside it
};

/// The bytes and graph of `tmpl`'s state; all null for an empty handle.
ArchivedTemplateBytes archivedTemplateBytes(const ArchivedTemplate& tmpl) noexcept;

}  // namespace detail
}  // namespace quorlane
