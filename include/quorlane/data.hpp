// Data: the values templates are rendered against.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorlane/export.hpp"
#include "quorlane/lambda.hpp"
#include "quorlane/limits.hpp"

namespace quorlane {

namespace detail {
struct DataNode;
}

/// One data value: null, a string, a list, an object, an array, a lambda, an integer, a
/// floating number or a boolean. A `Data` is one pointer wide and move-only; containers
/// own their items. Values are never changed while they are rendered, so one value may
/// be rendered by several threads at once.
///
/// Truthiness (`isEmpty`): null, false, the empty string and an empty list, array or
/// object are empty; numbers never are, so `{{n}}` prints 0 and a section over 0 renders
/// once. Lambdas are never empty.
class QUORLANE_API Data {
public:
    /// The kind of a value. `List` and `Array` both hold items in order and render alike.
    enum class Type : std::uint8_t {
        Null = 0,
        String = 1,
        List = 2,
        Object = 3,
        Array = 4,
        Lambda = 5,
        Integer = 6,
        Floating = 7,
        Boolean = 8,
    };

    /// Limits of `fromJSON` and `fromYAML`.
    using ParseLimits = DataParseLimits;
    /// The members `object` starts from.
    using ObjectMap = std::unordered_map<std::string, Data>;
    /// An object's members, in the order they were first set.
    using Member = std::pair<std::string, Data>;
    using Members = std::vector<Member>;
    /// The function a lambda value made by `lambda` calls.
    using LambdaFunction = std::function<LambdaResult(const LambdaCall&)>;

    /// A null value.
    Data() noexcept : node_(nullptr) {}
    Data(Data&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    Data& operator=(Data&& other) noexcept;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data();

    /// Values of each kind; containers take ownership of their items.
    static Data null() noexcept { return Data(); }
    static Data string(std::string value);
    static Data list(std::vector<Data> items = {});
    static Data object(ObjectMap members = {});
    static Data array(std::vector<Data> items = {});
    static Data integer(std::int64_t value);
    /// A floating number without source text: it prints as the shortest text that reads
    /// back to the same double.
    static Data floating(double value);
    /// A floating number that prints as `text`, the number as it was written.
    static Data parsedFloating(double value, std::string text);
    static Data boolean(bool value) noexcept;
    /// A lambda value; throws `Exception` for an empty function or a null pointer.
    static Data lambda(LambdaFunction function);
    static Data lambda(std::unique_ptr<Lambda> lambda);

    /// The kind of this value.

    Type type() const noexcept {
        // Inline because every name lookup asks it. A node begins with its kind; an integer
        // held in the value itself has its low bit set.
        const auto bits = reinterpret_cast<std::uintptr_t>(node_);
        if (bits & 1u) return Type::Integer;
        return node_ ? *reinterpret_cast<const Type*>(node_) : Type::Null;
    }
    /// Whether the value counts as false (see above).
    bool isEmpty() const noexcept;

    /// The text of a `String` (an empty string for any other kind).
    const std::string& stringValue() const noexcept;
    /// The items of a `List` (none for any other kind).
    const std::vector<Data>& listItems() const noexcept;
    /// The elements of an `Array` (none for any other kind).
    const std::vector<Data>& arrayItems() const noexcept;
    /// The members of an `Object` in the order they were first set (none for any other kind).
    const Members& objectItems() const noexcept;
    /// The lambda of a `Lambda` value, null for any other kind.
    Lambda* lambdaValue() const noexcept;
    /// The value of an `Integer`, `Floating` or `Boolean`; 0, 0.0 or false for other kinds.
    std::int64_t integerValue() const noexcept;
    double floatingValue() const noexcept;
    bool booleanValue() const noexcept;

    /// The member `key` of an `Object`; null when there is none or this is no object.
    const Data* find(const std::string& key) const noexcept;
    const Data* find(std::string_view key) const noexcept;
    const Data* find(const char* key) const noexcept { return find(std::string_view(key)); }
    /// Sets member `key` of an `Object`; a repeated key keeps the last value.
    /// Throws `Exception` on any other kind.
    void set(std::string key, Data value);
    /// Appends to an `Array` or a `List`; throws `Exception` on any other kind.
    void push_back(Data value);

    /// Integers in decimal, booleans as true/false, floating numbers as written when
    /// parsed, strings as they are; an empty string for the other kinds.
    std::string toString() const;

    /// JSON text to data within `limits`, `maxInputBytes` included. Throws `Exception` on
    /// bad input or a passed limit.
    static Data fromJSON(std::string_view text, const ParseLimits& limits = ParseLimits());
    /// The conversion behind `fromJSON`, without the input byte check.
    static Data parseJSON(std::string_view text, const ParseLimits& limits);
    /// YAML text (one document) to data within `limits`, `maxInputBytes` included, on the
    /// YAML 1.2 core schema.
    static Data fromYAML(std::string_view text, const ParseLimits& limits = ParseLimits());

    /// The JSON parser's event handler behind `parseJSON`; defined inside the library.
    class JSONDataBuilder;

private:
    explicit Data(detail::DataNode* node) noexcept : node_(node) {}
    friend struct detail::DataNode;

    // A heap node, null for Null, or (low bit set) an integer held in the pointer itself.
    detail::DataNode* node_;
};

}  // namespace quorlane
