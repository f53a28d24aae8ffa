/*
 * Uses a section lambda that renders its own body and then changes the text before it is written.
 */
#include <cctype>
#include <quorlane/quorlane.hpp>
#include <string>

std::string shout() {
    quorlane::Data data = quorlane::Data::object();
    data.set("name", quorlane::Data::string("Ada"));
    data.set("upper", quorlane::Data::lambda([](const quorlane::LambdaCall& call) {
        // Render the body first, then change the result.
        std::string text = call.render(call.text());
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return quorlane::LambdaResult(text, quorlane::LambdaResult::Kind::Literal);
    }));
    return quorlane::render(quorlane::compile("{{#upper}}hi {{name}}{{/upper}}"), data);  // "HI ADA"
}
