/*
 * Renders a list through a partial passed by name in a map; standalone tags leave no lines, and
 * the partial's lines take the tag's indentation.
 */
#include <map>
#include <quorlane/quorlane.hpp>
#include <string>

std::string page() {
    std::map<std::string, quorlane::CompiledTemplate> partials{
        {"item", quorlane::compile("- {{.}}\n")}};
    auto list = quorlane::compile("Items:\n  {{#items}}\n  {{>item}}\n  {{/items}}\n");
    auto data = quorlane::Data::fromJSON(R"({"items": ["a", "b"]})");
    return quorlane::render(list, data, partials);  // "Items:\n  - a\n  - b\n"
}
