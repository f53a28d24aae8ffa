/*
 * Renders an nginx header line with escaping off, so the policy's quote characters are written as
 * they are.
 */
#include <quorlane/quorlane.hpp>
#include <string>

std::string nginxHeader(const quorlane::Data& data) {
    quorlane::RenderOptions options;
    options.escape = quorlane::Escape::None;  // 'self' stays 'self'
    auto line = quorlane::compile("add_header Content-Security-Policy \"{{policy}}\";");
    return quorlane::render(line, data, {}, options);
}
