// A program that uses an installed libquorlane, the way any other program would: it compiles
// an order page and its partials, loads the order from JSON, lets a lambda print amounts and
// writes the rendered page to standard output.
#include <quorlane/quorlane.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <string>

namespace {

const char* const orderJSON = R"({
  "id": "A-1001",
  "customer": "Smith & Sons",
  "items": [
    {"name": "Pen", "quantity": 3, "price": 150},
    {"name": "Notebook <A5>", "quantity": 1, "price": 1250}
  ],
  "total": 1700,
  "notes": []
})";

// A section lambda: renders its body, a number of cents, and prints it as an amount.
quorlane::LambdaResult amount(const quorlane::LambdaCall& call) {
    const std::string body = call.render(call.text());
    const unsigned long cents = std::strtoul(body.c_str(), nullptr, 10);
    const std::string fraction = std::to_string(100 + cents % 100).substr(1);
    return quorlane::LambdaResult(std::to_string(cents / 100) + "." + fraction,
                                  quorlane::LambdaResult::Kind::Literal);
}

}  // namespace

int main() {
    try {
        const quorlane::CompiledTemplate order = quorlane::compile(
            "{{>header}}\n"
            "{{#items}}\n"
            "  {{>line}}\n"
            "{{/items}}\n"
            "Total: {{#amount}}{{total}}{{/amount}}\n"
            "{{^notes}}No notes.{{/notes}}\n");
        const std::map<std::string, quorlane::CompiledTemplate> partials{
            {"header", quorlane::compile("Order {{id}} for {{customer}}\n")},
            {"line", quorlane::compile("- {{quantity}} x {{name}} at {{#amount}}{{price}}{{/amount}}\n")},
        };

        quorlane::Data data = quorlane::Data::fromJSON(orderJSON);
        data.set("amount", quorlane::Data::lambda(amount));

        std::cout << quorlane::render(order, data, partials);

        // TODO(lead): archives. Once quorlane/archive.hpp offers serializeArchivedTemplate and
        // render for an ArchivedTemplate, write `order` with `partials` to a file here, read the
        // file back, load it with loadArchivedTemplate, print its render of `data` as well, and
        // add that second copy of the page to expected.txt.
        return 0;
    } catch (const quorlane::TokenizerException& e) {
        std::cerr << "consumer: " << e.what() << " at line " << e.line() << ", character "
                  << e.character() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "consumer: " << e.what() << '\n';
    }
    return 1;
}
