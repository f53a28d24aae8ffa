/*
 * Compiles a template string, builds data from JSON and renders them together.
 */
#include <quorlane/quorlane.hpp>
#include <string>

std::string greet() {
    quorlane::CompiledTemplate page = quorlane::compile("Hello {{name}}!");
    quorlane::Data data = quorlane::Data::fromJSON(R"({"name": "world"})");
    return quorlane::render(page, data);  // "Hello world!"
}
