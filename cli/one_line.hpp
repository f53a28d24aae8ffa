// Failures are reported on exactly one line, but their messages quote names and paths taken
// from the input, which may hold line breaks.
#pragma once

#include <ostream>
#include <string_view>

namespace quorlane_cli {

/// Writes `message` with its line breaks as the two characters \n and \r.
inline void writeOneLine(std::ostream& err, std::string_view message) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\n' && message[i] != '\r') continue;
        err << message.substr(start, i - start) << (message[i] == '\n' ? "\\n" : "\\r");
        start = i + 1;
    }
    err << message.substr(start);
}

}  // namespace quorlane_cli
