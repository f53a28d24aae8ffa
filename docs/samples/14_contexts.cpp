#include <quorlane/quorlane.hpp>
#include <string>
#include <vector>

// One page per record, with site-wide values around each record: nothing is copied.
std::vector<std::string> pages(const quorlane::Data& site, const quorlane::Data& records) {
    const auto page = quorlane::compile("{{title}} | {{site.name}}");
    quorlane::RenderOptions options;
    options.outerContexts = {&site};
    std::vector<std::string> out;
    for (const quorlane::Data& record : records.arrayItems())
        out.push_back(quorlane::render(page, record, {}, options));
    return out;
}
