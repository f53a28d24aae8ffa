/*
 * Renders a page over a layout: blocks the page fills replace the layout's blocks of the same
 * name, and any block it leaves out keeps the layout's own text.
 */
#include <map>
#include <quorlane/quorlane.hpp>
#include <string>

std::string homePage() {
    quorlane::Quorlane q;
    // The tokenizer is shared, so every compile below accepts inheritance tags.
    q.tokenizer.setInheritance(true);  // for the layout and for every page over it
    std::map<std::string, quorlane::CompiledTemplate> partials{
        {"layout", q.compile("<title>{{$title}}Example{{/title}}</title>\n"
                             "<main>\n"
                             "  {{$body}}\n"
                             "  Nothing here yet.\n"
                             "  {{/body}}\n"
                             "</main>\n")}};
    auto home = q.compile("{{<layout}}\n"
                          "{{$title}}Home{{/title}}\n"
                          "{{$body}}\n"
                          "<p>Hello {{name}}!</p>\n"
                          "{{/body}}\n"
                          "{{/layout}}\n");
    auto data = quorlane::Data::fromJSON(R"({"name": "Ada"})");
    // {{<layout}} finds the layout under its key in this map; "Example" gives way to "Home" and
    // the body default to the paragraph.
    return q.render(home, data, partials);
    // "<title>Home</title>\n<main>\n  <p>Hello Ada!</p>\n</main>\n"
}
