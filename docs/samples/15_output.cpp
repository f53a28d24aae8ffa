#include <quorlane/quorlane.hpp>
#include <cstdio>
#include <string>

// Appends to one buffer, reusing its capacity: after the first render, none allocates.
void appendAll(const quorlane::CompiledTemplate& row, const quorlane::Data& rows, std::string& buffer) {
    for (const quorlane::Data& item : rows.arrayItems()) quorlane::renderTo(buffer, row, item, {});
}

// Streams a large page to a file in pieces of at most 64 KiB.
bool writePage(const quorlane::CompiledTemplate& page, const quorlane::Data& data, std::FILE* file) {
    bool ok = true;
    quorlane::renderTo(
        [&](const char* bytes, std::size_t size) { ok = ok && std::fwrite(bytes, 1, size, file) == size; },
        page, data, {});
    return ok;
}
