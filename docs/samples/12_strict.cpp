#include <quorlane/quorlane.hpp>
#include <string>

std::string strictGreeting(const quorlane::Data& data) {
    quorlane::RenderOptions options;
    options.missingNames = quorlane::Missing::Error;
    options.missingPartials = quorlane::Missing::Error;
    // {"customer": {"first_name": "Ada"}} fails with
    // "Unresolved name 'customer.firstname' at line 1, character 6".
    return quorlane::render(quorlane::compile("Dear {{customer.firstname}},"), data, {}, options);
}
