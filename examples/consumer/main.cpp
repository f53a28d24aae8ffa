// A program that uses an installed libquorlane, the way any other program would: it compiles
// an order page and its partials, loads the order from JSON, lets a lambda print amounts and
// writes the rendered page to standard output. Then it stores the compiled page with its
// partials as an archive file, loads that file and renders the page from it once more.
//
//     consumer [archive-file]    (default: order.archive in the current folder)
#include <quorlane/quorlane.hpp>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (!in || !(bytes << in.rdbuf())) throw std::runtime_error("cannot read " + path);
    return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string archivePath = argc > 1 ? argv[1] : "order.archive";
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
            {"line",
             quorlane::compile("- {{quantity}} x {{name}} at {{#amount}}{{price}}{{/amount}}\n")},
        };

        quorlane::Data data = quorlane::Data::fromJSON(orderJSON);
        data.set("amount", quorlane::Data::lambda(amount));

        std::cout << quorlane::render(order, data, partials);

        // The archive holds the page and its partials; a later run of the same build loads it
        // and renders without compiling. It is only loadable by builds with the same
        // archivedTemplateCompatibilityTag(), which makes the tag a fitting cache key.
        const quorlane::ArchivedTemplateLimits limits;
        writeFile(archivePath, quorlane::serializeArchivedTemplate(order, partials, limits));
        const quorlane::ArchivedTemplate archived =
            quorlane::loadArchivedTemplate(readFile(archivePath), limits);
        const std::string fileName = archivePath.substr(archivePath.rfind('/') + 1);
        std::cout << "-- the same page, rendered from " << fileName << '\n'
                  << quorlane::render(archived, data);
        return 0;
    } catch (const quorlane::TokenizerException& e) {
        std::cerr << "consumer: " << e.what() << " at line " << e.line() << ", character "
                  << e.character() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "consumer: " << e.what() << '\n';
    }
    return 1;
}
