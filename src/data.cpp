#include <cassert>
#include <charconv>
#include <cmath>

#include "data_node.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/renderer.hpp"

namespace quorlane {

using detail::DataNode;

namespace {

const detail::BooleanNode trueNode{true};
const detail::BooleanNode falseNode{false};
const std::string emptyString;
const std::vector<Data> emptyItems;
const Data::ObjectMap emptyMembers;

void destroy(DataNode* node) noexcept {
    switch (node->type) {
        case Data::Type::String: delete static_cast<detail::StringNode*>(node); break;
        case Data::Type::List:
        case Data::Type::Array: delete static_cast<detail::ItemsNode*>(node); break;
        case Data::Type::Object: delete static_cast<detail::ObjectNode*>(node); break;
        case Data::Type::Integer: delete static_cast<detail::IntegerNode*>(node); break;
        case Data::Type::Floating: delete static_cast<detail::FloatingNode*>(node); break;
        case Data::Type::Lambda: delete static_cast<detail::LambdaNode*>(node); break;
        case Data::Type::Boolean:  // shared static nodes
        case Data::Type::Null: break;
    }
}

// A function given to Data::lambda.
class FunctionLambda final : public Lambda {
public:
    explicit FunctionLambda(Data::LambdaFunction f) : function_(std::move(f)) {}
    LambdaResult call(const LambdaCall& call) const override { return function_(call); }

private:
    Data::LambdaFunction function_;
};

}  // namespace

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        DataNode* old = node_;
        node_ = other.node_;
        other.node_ = nullptr;
        if (old) destroy(old);
    }
    return *this;
}

Data::~Data() {
    if (node_) destroy(node_);
}

Data Data::string(std::string value) { return Data(new detail::StringNode(std::move(value))); }
Data Data::list(std::vector<Data> items) {
    return Data(new detail::ItemsNode(Type::List, std::move(items)));
}
Data Data::array(std::vector<Data> items) {
    return Data(new detail::ItemsNode(Type::Array, std::move(items)));
}
Data Data::object(ObjectMap members) { return Data(new detail::ObjectNode(std::move(members))); }
Data Data::integer(std::int64_t value) { return Data(new detail::IntegerNode(value)); }
Data Data::floating(double value) {
    return Data(new detail::FloatingNode(value, std::string(), false));
}
Data Data::parsedFloating(double value, std::string text) {
    return Data(new detail::FloatingNode(value, std::move(text), true));
}
Data Data::boolean(bool value) noexcept {
    // The static nodes are never written or freed; the cast only fits the one node type.
    return Data(const_cast<detail::BooleanNode*>(value ? &trueNode : &falseNode));
}
Data Data::lambda(LambdaFunction function) {
    if (!function) throw Exception("Empty lambda function");
    return lambda(std::make_unique<FunctionLambda>(std::move(function)));
}
Data Data::lambda(std::unique_ptr<Lambda> lambda) {
    if (!lambda) throw Exception("Empty lambda function");
    return Data(new detail::LambdaNode(std::move(lambda)));
}

Data::Type Data::type() const noexcept { return node_ ? node_->type : Type::Null; }

bool Data::isEmpty() const noexcept {
    if (!node_) return true;
    switch (node_->type) {
        case Type::Null: return true;
        case Type::String: return static_cast<const detail::StringNode*>(node_)->value.empty();
        case Type::List:
        case Type::Array: return static_cast<const detail::ItemsNode*>(node_)->items.empty();
        case Type::Object: return static_cast<const detail::ObjectNode*>(node_)->members.empty();
        case Type::Boolean: return !static_cast<const detail::BooleanNode*>(node_)->value;
        case Type::Lambda:
        case Type::Integer:
        case Type::Floating: return false;
    }
    return true;
}

const std::string& Data::stringValue() const noexcept {
    if (type() != Type::String) return emptyString;
    return static_cast<const detail::StringNode*>(node_)->value;
}

const std::vector<Data>& Data::listItems() const noexcept {
    if (type() != Type::List) return emptyItems;
    return static_cast<const detail::ItemsNode*>(node_)->items;
}

const std::vector<Data>& Data::arrayItems() const noexcept {
    if (type() != Type::Array) return emptyItems;
    return static_cast<const detail::ItemsNode*>(node_)->items;
}

const Data::ObjectMap& Data::objectItems() const noexcept {
    if (type() != Type::Object) return emptyMembers;
    return static_cast<const detail::ObjectNode*>(node_)->members;
}

Lambda* Data::lambdaValue() const noexcept {
    if (type() != Type::Lambda) return nullptr;
    return static_cast<const detail::LambdaNode*>(node_)->lambda.get();
}

std::int64_t Data::integerValue() const noexcept {
    return type() == Type::Integer ? static_cast<const detail::IntegerNode*>(node_)->value : 0;
}

double Data::floatingValue() const noexcept {
    return type() == Type::Floating ? static_cast<const detail::FloatingNode*>(node_)->value : 0.0;
}

bool Data::booleanValue() const noexcept {
    return type() == Type::Boolean && static_cast<const detail::BooleanNode*>(node_)->value;
}

const Data* Data::find(const std::string& key) const noexcept {
    if (type() != Type::Object) return nullptr;
    const auto& members = static_cast<const detail::ObjectNode*>(node_)->members;
    auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

void Data::set(std::string key, Data value) {
    if (type() != Type::Object) throw Exception("Data::set needs an object");
    static_cast<detail::ObjectNode*>(node_)->members.insert_or_assign(std::move(key),
                                                                      std::move(value));
}

void Data::push_back(Data value) {
    Type t = type();
    if (t != Type::Array && t != Type::List) throw Exception("Data::push_back needs an array or a list");
    static_cast<detail::ItemsNode*>(node_)->items.push_back(std::move(value));
}

std::string Data::toString() const {
    if (type() == Type::String) return stringValue();
    char buffer[detail::scalarTextCapacity];
    return std::string(detail::scalarText(*this, buffer));
}

namespace detail {

std::string_view scalarText(const Data& value, char (&buffer)[scalarTextCapacity]) noexcept {
    const DataNode* node = DataNode::of(value);
    if (!node) return {};
    switch (node->type) {
        case Data::Type::Integer: {
            auto result = std::to_chars(buffer, buffer + scalarTextCapacity,
                                        static_cast<const IntegerNode*>(node)->value);
            return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
        }
        case Data::Type::Floating: {
            const auto* f = static_cast<const FloatingNode*>(node);
            if (f->hasText) return f->text;
            // Shortest text that reads back to the same double.
            auto result = std::to_chars(buffer, buffer + scalarTextCapacity, f->value);
            if (result.ec != std::errc()) return {};
            return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
        }
        case Data::Type::Boolean:
            return static_cast<const BooleanNode*>(node)->value ? std::string_view("true")
                                                                : std::string_view("false");
        case Data::Type::String: return static_cast<const StringNode*>(node)->value;
        default: return {};
    }
}

}  // namespace detail

}  // namespace quorlane
