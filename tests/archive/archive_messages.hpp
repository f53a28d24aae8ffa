// Every message a load can fail with, and the error that goes with it.
#pragma once

#include <map>
#include <string>

#include "quorlane/archive.hpp"

namespace archive_messages {

using Error = quorlane::ArchivedTemplateError;

// Maps each exact what() text a failed load can carry to the reason() category it must come with.
// Malformed or inconsistent bytes are Invalid. A format generation, compatibility, type version or
// schema version that is not accepted is Unsupported. Crossing an ArchivedTemplateLimits field is
// LimitExceeded. Lookups use the full string, so a message must match character for character,
// case included.
inline const std::map<std::string, Error>& loadMessages() {
    // A function-local static is built once, on the first call, with C++11 thread-safe
    // initialization, and it lives until the program ends, so the returned reference never
    // dangles. A std::map built from an initializer list keeps only the first entry for a repeated
    // key, so a duplicated message would be dropped silently rather than reported.
    static const std::map<std::string, Error> messages = {
        {"Empty Cista archive", Error::Invalid},
        {"Truncated Cista archive preamble", Error::Invalid},
        {"Invalid Cista archive preamble magic", Error::Invalid},
        {"Empty Cista archive payload", Error::Invalid},
        {"Truncated Cista archive type version", Error::Invalid},
        {"Unaligned Cista archive buffer", Error::Invalid},
        {"Truncated Cista archive graph header", Error::Invalid},
        {"Invalid Cista archive vector header", Error::Invalid},
        {"Invalid Cista archive null vector", Error::Invalid},
        {"Invalid Cista archive empty vector pointer", Error::Invalid},
        {"Invalid Cista archive vector pointer", Error::Invalid},
        {"Invalid Cista archive vector range", Error::Invalid},
        {"Invalid Cista archive vector alignment", Error::Invalid},
        {"invalid checksum", Error::Invalid},
        {"Invalid Cista archive header", Error::Invalid},
        {"Invalid Cista archive encoded length", Error::Invalid},
        {"Invalid Cista archive root", Error::Invalid},
        {"Invalid Cista archive root sibling", Error::Invalid},
        {"Invalid Cista archive string range", Error::Invalid},
        {"Invalid empty Cista archive partial name", Error::Invalid},
        {"Cista archive partial names are not canonical", Error::Invalid},
        {"Invalid Cista archive partial root", Error::Invalid},
        {"Invalid Cista archive partial root sibling", Error::Invalid},
        {"Unreachable Cista archive node", Error::Invalid},
        {"Invalid Cista archive node index", Error::Invalid},
        {"Cista archive nodes must form disjoint trees", Error::Invalid},
        {"Invalid Cista archive node type", Error::Invalid},
        {"Invalid Cista archive node flags", Error::Invalid},
        {"Invalid Cista archive partial indentation metadata", Error::Invalid},
        {"Invalid Cista archive node presence bits", Error::Invalid},
        {"Invalid Cista archive reserved bytes", Error::Invalid},
        {"Invalid Cista archive node data", Error::Invalid},
        {"Invalid absent Cista archive node data", Error::Invalid},
        {"Invalid Cista archive node children", Error::Invalid},
        {"Invalid Cista archive section delimiters", Error::Invalid},
        {"Invalid Cista archive original section text", Error::Invalid},
        {"Invalid Cista archive child index", Error::Invalid},
        {"Invalid empty Cista archive tag name", Error::Invalid},
        {"Invalid Cista archive parent or block end", Error::Invalid},
        {"Invalid Cista archive parent child", Error::Invalid},
        {"Invalid Cista archive sibling index", Error::Invalid},
        {"Unsupported libquorlane archive format generation", Error::Unsupported},
        {"Unsupported libquorlane archive compatibility", Error::Unsupported},
        {"Unsupported Cista archive type version", Error::Unsupported},
        {"Unsupported Cista archive schema version", Error::Unsupported},
        {"Cista archive input byte limit exceeded", Error::LimitExceeded},
        {"Cista archive node count limit exceeded", Error::LimitExceeded},
        {"Cista archive string byte limit exceeded", Error::LimitExceeded},
        {"Cista archive nesting limit exceeded", Error::LimitExceeded},
        {"Cista archive per-node data-part limit exceeded", Error::LimitExceeded},
        {"Cista archive data-part limit exceeded", Error::LimitExceeded},
    };
    // Iteration follows std::string ordering, not the order of the list above. Messages starting
    // with an uppercase letter come first, and "invalid checksum" sorts after all of them because
    // it is lowercase. Bind the result by const reference to avoid copying the map.
    return messages;
}

}  // namespace archive_messages
