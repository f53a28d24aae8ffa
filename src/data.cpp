/*
 * Builds, owns, frees and reads `Data` values. A value holds one `DataNode` pointer, which may be
 * an integer encoded in the pointer itself, one of two shared static boolean nodes, a heap node,
 * or a node inside the arena of a loaded tree; `destroy` and `clone` branch on exactly these
 * cases. Objects append members in insertion order and add an open-addressed index once they reach
 * `indexThreshold`. Every accessor that can change a value calls `thaw` first, which turns an
 * arena-rooted tree into heap nodes. `scalarText` gives the text of any scalar, either written
 * into a caller's buffer or viewed from stored text.
 */
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

#include "data_arena.hpp"
#include "data_node.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/renderer.hpp"

namespace quorlane {

using detail::DataNode;

namespace {

// Every boolean value points at one of these two nodes; `destroy` skips them and `clone` hands
// back the same pointer.
const detail::BooleanNode trueNode{true};
const detail::BooleanNode falseNode{false};
// Returned by reference when an accessor is called on a value of another type, so callers always
// get a valid, empty reference.
const std::string emptyString;
const std::vector<Data> emptyItems;
const Data::Members emptyMembers;

// Frees a node by its concrete type, so the matching destructor runs. An inline integer owns no
// allocation, and an inner arena node is freed later with its arena. A floating node that has text
// must be deleted as a `FloatingTextNode`.
void destroy(DataNode* node) noexcept {
    if (DataNode::isInlineInteger(node)) return;
    // An arena node is freed with its tree, when the tree's root goes.
    if (node->inArena()) {
        if (node->place == detail::ArenaRoot) detail::DataArena::releaseRoot(node);
        return;
    }
    switch (node->type) {
        case Data::Type::String: delete static_cast<detail::StringNode*>(node); break;
        case Data::Type::List:
        case Data::Type::Array: delete static_cast<detail::ItemsNode*>(node); break;
        case Data::Type::Object: delete static_cast<detail::ObjectNode*>(node); break;
        case Data::Type::Integer: delete static_cast<detail::IntegerNode*>(node); break;
        case Data::Type::Floating:
            if (static_cast<detail::FloatingNode*>(node)->hasText())
                delete static_cast<detail::FloatingTextNode*>(node);
            else
                delete static_cast<detail::FloatingNode*>(node);
            break;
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

// With no format argument, `std::to_chars` writes the shortest text that reads back to the same
// double. If the buffer is too small, the result is an empty view.
std::string_view shortestText(double value, char (&buffer)[detail::scalarTextCapacity]) noexcept {
    auto result = std::to_chars(buffer, buffer + detail::scalarTextCapacity, value);
    if (result.ec != std::errc()) return {};
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

}  // namespace

namespace detail {

// Linear probing over a power-of-two table: each slot stores position + 1, so 0 marks an empty
// slot. For example, with 32 slots and a hash ending in slot 5 already taken, the member goes to
// slot 6, wrapping from 31 back to 0.
void ObjectNode::indexMember(std::uint32_t position) {
    const std::size_t mask = index.size() - 1;
    std::size_t slot = hashKey(members[position].first) & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = position + 1;
}

// The capacity starts at 32 and doubles until it is at least twice the member count. For 40
// members this goes 32, 64, 128, so the table is at most half full.
void ObjectNode::rebuildIndex() {
    std::size_t capacity = 32;
    while (capacity < members.size() * 2) capacity *= 2;
    index.assign(capacity, 0);
    for (std::uint32_t i = 0; i < members.size(); ++i) indexMember(i);
}

// An existing key keeps its position and gets only the new value. A new key is appended, and no
// index is kept while there are fewer than `indexThreshold` members.
void ObjectNode::set(std::string key, Data value) {
    if (Data* existing = find(std::string_view(key))) {
        *existing = std::move(value);
        return;
    }
    members.emplace_back(std::move(key), std::move(value));
    if (members.size() < indexThreshold) return;
    // The index stays at most half full, so probes stay short.
    if (index.size() < members.size() * 2)
        rebuildIndex();
    else
        indexMember(static_cast<std::uint32_t>(members.size() - 1));
}

// The object is allocated and given room for `count` members up front, so the callers' inserts do
// not grow the vector one step at a time.
Data makeObject(std::size_t count) {
    auto* node = new ObjectNode();
    Data object = DataNode::wrap(node);
    node->reserve(count);
    return object;
}

// The result is empty for null, lists, arrays, objects and lambdas. Integers are written into
// `buffer`, floats with kept text return that text (from the arena or from the node), and other
// floats get their shortest form. The returned view may point into `buffer`, so it is valid only
// while the buffer lives.
std::string_view scalarText(const Data& value, char (&buffer)[scalarTextCapacity]) noexcept {
    const DataNode* node = DataNode::of(value);
    if (!node) return {};
    if (DataNode::isInlineInteger(node)) {
        auto result = std::to_chars(buffer, buffer + scalarTextCapacity, DataNode::inlineInteger(node));
        return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
    }
    switch (node->type) {
        case Data::Type::Integer: {
            auto result = std::to_chars(buffer, buffer + scalarTextCapacity,
                                        static_cast<const IntegerNode*>(node)->value);
            return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
        }
        case Data::Type::Floating: {
            const auto* f = static_cast<const FloatingNode*>(node);
            if (f->hasText()) {
                if (f->inArena()) return static_cast<const ArenaFloatingText*>(f)->text->view();
                return static_cast<const FloatingTextNode*>(f)->text;
            }
            return shortestText(f->value, buffer);
        }
        case Data::Type::Boolean:
            return static_cast<const BooleanNode*>(node)->value ? std::string_view("true")
                                                                : std::string_view("false");
        case Data::Type::String: return stringOf(value);
        default: return {};
    }
}

}  // namespace detail

// The old node is freed only after this value has taken over the other's node. A self-move changes
// nothing.
Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        DataNode* old = node_;
        node_ = other.node_;
        other.node_ = nullptr;
        if (old) destroy(old);
    }
    return *this;
}

void Data::release(DataNode* node) noexcept { destroy(node); }

Data Data::string(std::string value) { return Data(new detail::StringNode(std::move(value))); }
Data Data::list(std::vector<Data> items) {
    return Data(new detail::ItemsNode(Type::List, std::move(items)));
}
Data Data::array(std::vector<Data> items) {
    return Data(new detail::ItemsNode(Type::Array, std::move(items)));
}
Data Data::object(ObjectMap members) {
    Data object = detail::makeObject(members.size());
    auto* node = static_cast<detail::ObjectNode*>(object.node_);
    for (auto& member : members) node->set(member.first, std::move(member.second));
    return object;
}
Data Data::list(std::initializer_list<Element> items) {
    std::vector<Data> values;
    values.reserve(items.size());
    for (const Element& item : items) values.push_back(item.take());
    return list(std::move(values));
}
Data Data::array(std::initializer_list<Element> items) {
    std::vector<Data> values;
    values.reserve(items.size());
    for (const Element& item : items) values.push_back(item.take());
    return array(std::move(values));
}
Data Data::object(std::initializer_list<Field> members) {
    Data object = detail::makeObject(members.size());
    auto* node = static_cast<detail::ObjectNode*>(object.node_);
    for (const Field& member : members) node->set(member.first, member.second.take());
    return object;
}
// Values above `INT64_MAX` throw: 2^63 - 1 is accepted, 2^63 is not.
Data Data::fromUnsigned(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(INT64_MAX)) throw Exception("Integer is outside the supported range");
    return integer(static_cast<std::int64_t>(value));
}
// Inside the inline range the integer is encoded in the pointer, with no allocation; outside it,
// an `IntegerNode` is allocated.
Data Data::integer(std::int64_t value) {
    if (value >= detail::inlineIntegerMin && value <= detail::inlineIntegerMax)
        return Data(DataNode::encodeInteger(value));
    return Data(new detail::IntegerNode(value));
}
Data Data::floating(double value) { return Data(new detail::FloatingNode(value, false)); }
// For example, "1.5" equals the shortest form of 1.5, so a plain node is made; "1.50" differs, so
// that text is kept for output.
Data Data::parsedFloating(double value, std::string text) {
    // Most numbers are written in their shortest form: those need no text of their own.
    char buffer[detail::scalarTextCapacity];
    if (shortestText(value, buffer) == text) return Data(new detail::FloatingNode(value, false));
    return Data(new detail::FloatingTextNode(value, std::move(text)));
}
Data Data::boolean(bool value) noexcept {
    // The static nodes are never written or freed; the cast only fits the one node type.
    return Data(const_cast<detail::BooleanNode*>(value ? &trueNode : &falseNode));
}
Data Data::lambda(LambdaFunction function) {
    // A function that is empty fails here rather than when it is called.
    if (!function) throw Exception("Empty lambda function");
    return lambda(std::make_unique<FunctionLambda>(std::move(function)));
}
Data Data::lambda(std::unique_ptr<Lambda> lambda) {
    if (!lambda) throw Exception("Empty lambda function");
    return Data(new detail::LambdaNode(std::move(lambda)));
}

bool Data::isEmpty() const noexcept { return detail::isEmptyValue(*this); }

// A loaded tree keeps its strings and containers in its own compact form; these accessors
// hand out the standard containers they always have, made once per node on first use. The
// engine reads the compact form directly and never comes here.
const std::string& Data::stringValue() const noexcept {
    if (type() != Type::String) return emptyString;
    if (node_->inArena())
        return detail::DataArena::of(node_).cachedString(static_cast<const detail::ArenaString*>(node_));
    return static_cast<const detail::StringNode*>(node_)->value;
}

namespace {
const std::vector<Data>& itemsVector(const DataNode* node) {
    if (node->inArena()) return detail::DataArena::of(node).cachedItems(static_cast<const detail::ArenaItems*>(node));
    return static_cast<const detail::ItemsNode*>(node)->items;
}
}  // namespace

const std::vector<Data>& Data::listItems() const noexcept {
    if (type() != Type::List) return emptyItems;
    return itemsVector(node_);
}

const std::vector<Data>& Data::arrayItems() const noexcept {
    if (type() != Type::Array) return emptyItems;
    return itemsVector(node_);
}

const Data::Members& Data::objectItems() const noexcept {
    if (type() != Type::Object) return emptyMembers;
    if (node_->inArena())
        return detail::DataArena::of(node_).cachedMembers(static_cast<const detail::ArenaObject*>(node_));
    return static_cast<const detail::ObjectNode*>(node_)->members;
}

Lambda* Data::lambdaValue() const noexcept {
    if (type() != Type::Lambda) return nullptr;
    // Lambda's only call is const; the pointer is non-const for the accessor's old signature.
    return const_cast<Lambda*>(static_cast<const detail::LambdaNode*>(node_)->lambda.get());
}

std::int64_t Data::integerValue() const noexcept {
    if (type() != Type::Integer) return 0;
    if (DataNode::isInlineInteger(node_)) return DataNode::inlineInteger(node_);
    return static_cast<const detail::IntegerNode*>(node_)->value;
}

double Data::floatingValue() const noexcept {
    return type() == Type::Floating ? static_cast<const detail::FloatingNode*>(node_)->value : 0.0;
}

bool Data::booleanValue() const noexcept {
    return type() == Type::Boolean && static_cast<const detail::BooleanNode*>(node_)->value;
}

const Data* Data::find(std::string_view key) const noexcept { return detail::findMember(*this, key); }

const Data* Data::find(const std::string& key) const noexcept { return find(std::string_view(key)); }

// Changing a loaded tree, or handing out a way to change it, first turns the whole tree into
// heap nodes: arena nodes are shared by reference with the accessors' views and freed all at
// once, so none of them may be replaced or moved out one by one.
void Data::thaw() {
    // A clone is made only when this value holds an arena tree's root. Assigning the clone
    // destroys the old root, which releases the whole arena.
    if (node_ != nullptr && !DataNode::isInlineInteger(node_) && node_->place == detail::ArenaRoot) *this = clone();
}

// Thawing first means the returned pointer points into a heap node that may be changed.
Data* Data::find(std::string_view key) {
    thaw();
    return const_cast<Data*>(static_cast<const Data*>(this)->find(key));
}

// Lists and arrays are indexed the same way; an index past the end, or a value of another type,
// gives null.
const Data* Data::at(std::size_t index) const noexcept {
    const Type t = type();
    if (t != Type::Array && t != Type::List) return nullptr;
    const detail::ItemsView items = detail::itemsOf(*this);
    return index < items.size ? items.first + index : nullptr;
}

Data* Data::at(std::size_t index) {
    thaw();
    return const_cast<Data*>(static_cast<const Data*>(this)->at(index));
}

// A missing key is added as a null member. Because `set` appends, `members.back()` is that new
// member.
Data& Data::operator[](std::string_view key) {
    if (type() != Type::Object) throw Exception("Data::operator[] needs an object");
    thaw();
    auto* node = static_cast<detail::ObjectNode*>(node_);
    if (Data* member = node->find(key)) return *member;
    node->set(std::string(key), Data());
    return node->members.back().second;
}

void Data::set(std::string key, Data value) {
    if (type() != Type::Object) throw Exception("Data::set needs an object");
    thaw();
    static_cast<detail::ObjectNode*>(node_)->set(std::move(key), std::move(value));
}

// Appending to an arena-held container would break the arena's shared layout, so the tree is
// thawed first.
void Data::push_back(Data value) {
    Type t = type();
    if (t != Type::Array && t != Type::List) throw Exception("Data::push_back needs an array or a list");
    thaw();
    static_cast<detail::ItemsNode*>(node_)->items.push_back(std::move(value));
}

// A deep copy that always yields heap nodes, even from an arena tree; `thaw` relies on this.
// Inline integers and booleans are copied as the same pointer, since they own nothing. Floating
// text is kept through `scalarText`, which reads both the arena and the heap form.
Data Data::clone() const {
    if (!node_ || DataNode::isInlineInteger(node_)) return Data(node_);
    switch (node_->type) {
        case Type::String: return string(std::string(detail::stringOf(*this)));
        case Type::List:
        case Type::Array: {
            const detail::ItemsView items = detail::itemsOf(*this);
            std::vector<Data> copies;
            copies.reserve(items.size);
            for (const Data& item : items) copies.push_back(item.clone());
            return Data(new detail::ItemsNode(node_->type, std::move(copies)));
        }
        case Type::Object: {
            // An arena object is read through its own member records, and each key is copied into
            // a heap string.
            if (node_->inArena()) {
                const auto* from = static_cast<const detail::ArenaObject*>(node_);
                const std::size_t count = static_cast<std::size_t>(from->length());
                Data object = detail::makeObject(count);
                auto* node = static_cast<detail::ObjectNode*>(object.node_);
                for (std::size_t i = 0; i < count; ++i)
                    node->set(std::string(from->members()[i].key->view()), from->members()[i].value.clone());
                return object;
            }
            const auto& members = static_cast<const detail::ObjectNode*>(node_)->members;
            Data object = detail::makeObject(members.size());
            auto* node = static_cast<detail::ObjectNode*>(object.node_);
            for (const Member& member : members) node->set(member.first, member.second.clone());
            return object;
        }
        case Type::Integer: return Data(new detail::IntegerNode(static_cast<const detail::IntegerNode*>(node_)->value));
        case Type::Floating: {
            const auto* f = static_cast<const detail::FloatingNode*>(node_);
            if (!f->hasText()) return Data(new detail::FloatingNode(f->value, false));
            char buffer[detail::scalarTextCapacity];
            return Data(new detail::FloatingTextNode(f->value, std::string(detail::scalarText(*this, buffer))));
        }
        case Type::Lambda: return Data(new detail::LambdaNode(static_cast<const detail::LambdaNode*>(node_)->lambda));
        case Type::Boolean: return Data(node_);  // the shared static nodes
        case Type::Null: break;
    }
    return Data();
}

// Non-scalar values give an empty string, since `scalarText` returns an empty view for them.
std::string Data::toString() const {
    char buffer[detail::scalarTextCapacity];
    return std::string(detail::scalarText(*this, buffer));
}

}  // namespace quorlane
