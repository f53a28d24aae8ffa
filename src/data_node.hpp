// The storage behind Data: one heap node per value, kind-specific layouts.
#pragma once

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorlane/data.hpp"

namespace quorlane::detail {

struct DataNode {
    constexpr explicit DataNode(Data::Type t) noexcept : type(t) {}
    Data::Type type;

    static Data wrap(DataNode* node) noexcept { return Data(node); }
    static const DataNode* of(const Data& data) noexcept { return data.node_; }
};

struct StringNode : DataNode {
    explicit StringNode(std::string v) : DataNode(Data::Type::String), value(std::move(v)) {}
    std::string value;
};

// Lists and arrays share one layout; only the kind differs.
struct ItemsNode : DataNode {
    ItemsNode(Data::Type t, std::vector<Data> v) : DataNode(t), items(std::move(v)) {}
    std::vector<Data> items;
};

struct ObjectNode : DataNode {
    explicit ObjectNode(Data::ObjectMap m) : DataNode(Data::Type::Object), members(std::move(m)) {}
    Data::ObjectMap members;
};

struct IntegerNode : DataNode {
    explicit IntegerNode(std::int64_t v) noexcept : DataNode(Data::Type::Integer), value(v) {}
    std::int64_t value;
};

struct FloatingNode : DataNode {
    FloatingNode(double v, std::string t, bool has)
        : DataNode(Data::Type::Floating), value(v), text(std::move(t)), hasText(has) {}
    double value;
    std::string text;
    bool hasText;
};

// Booleans are two shared immutable nodes: making one allocates nothing.
struct BooleanNode : DataNode {
    constexpr explicit BooleanNode(bool v) noexcept : DataNode(Data::Type::Boolean), value(v) {}
    bool value;
};

struct LambdaNode : DataNode {
    explicit LambdaNode(std::unique_ptr<Lambda> l) noexcept
        : DataNode(Data::Type::Lambda), lambda(std::move(l)) {}
    std::unique_ptr<Lambda> lambda;
};

/// Enough room for any integer or shortest double text.
constexpr std::size_t scalarTextCapacity = 32;

/// The printed text of a scalar without allocating: a view of stored text, or of `buffer`
/// for numbers and booleans. Other kinds give an empty view.
std::string_view scalarText(const Data& value, char (&buffer)[scalarTextCapacity]) noexcept;

}  // namespace quorlane::detail
