/*
 * Picks the partial for each list item from a name in that item's data.
 */
#include <map>
#include <quorlane/quorlane.hpp>
#include <string>

std::string feed() {
    quorlane::Quorlane q;
    q.tokenizer.setDynamicNames(true);
    std::map<std::string, quorlane::CompiledTemplate> partials{
        {"note", q.compile("[note] {{text}}\n")},
        {"photo", q.compile("[photo] {{src}}\n")}};
    // {{>*type}} renders the partial named by the current item's "type" member.
    auto list = q.compile("{{#items}}\n{{>*type}}\n{{/items}}\n");
    auto data = quorlane::Data::fromJSON(R"({"items": [
        {"type": "note", "text": "hi"},
        {"type": "photo", "src": "a.png"},
        {"type": "video"}]})");
    // The "video" item names no partial in the map, so it adds nothing.
    return q.render(list, data, partials);  // "[note] hi\n[photo] a.png\n"
}
