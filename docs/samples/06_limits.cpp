/*
 * Renders with caps on output size and on the number of node visits.
 */
#include <quorlane/quorlane.hpp>
#include <string>

std::string bounded(const quorlane::CompiledTemplate& page, const quorlane::Data& data) {
    quorlane::RenderLimits limits;
    // 1 << 20 is 1048576 bytes.
    limits.maxOutputBytes = 1 << 20;  // 1 MiB of output at most
    limits.maxNodeVisits = 100000;
    return quorlane::render(page, data, limits);
}
