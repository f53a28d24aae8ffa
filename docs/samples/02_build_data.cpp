/*
 * Builds an order record two ways: member by member with typed constructors, or by parsing JSON or
 * YAML text.
 */
#include <quorlane/quorlane.hpp>
#include <utility>

quorlane::Data makeOrder() {
    quorlane::Data items = quorlane::Data::array();
    items.push_back(quorlane::Data::string("tea"));
    items.push_back(quorlane::Data::string("cake"));

    quorlane::Data order = quorlane::Data::object();
    order.set("id", quorlane::Data::integer(42));
    order.set("paid", quorlane::Data::boolean(true));
    order.set("total", quorlane::Data::parsedFloating(7.5, "7.50"));  // prints "7.50"
    // items is moved in, leaving the local array empty.
    order.set("items", std::move(items));
    return order;
}

quorlane::Data loadOrder() {
    quorlane::Data fromJson = quorlane::Data::fromJSON(R"({"id": 42, "total": 7.50})");
    quorlane::Data fromYaml = quorlane::Data::fromYAML("id: 42\ntotal: 7.50\n");
    // Both texts are parsed before the test; the JSON result is returned whenever it has an "id"
    // member.
    return fromJson.find("id") ? std::move(fromJson) : std::move(fromYaml);
}
