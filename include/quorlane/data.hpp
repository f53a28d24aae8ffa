// Data: the values templates are rendered against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorlane/export.hpp"
#include "quorlane/lambda.hpp"
#include "quorlane/limits.hpp"

namespace quorlane {

namespace detail {
struct DataNode;

template <class T>
inline constexpr bool isCharacter = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                                    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;
/// The integral types that become an `Integer`: all but `bool` and the character types, so
/// that neither a flag nor a letter turns into a number.
template <class T>
inline constexpr bool isDataInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !isCharacter<T>;
/// The types `Data` converts from implicitly, named one by one: a class that merely converts
/// to one of them (as a JSON library's value does) is not among them.
template <class T>
inline constexpr bool isDataScalar =
    std::is_same_v<T, bool> || isDataInteger<T> || std::is_floating_point_v<T> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::string_view> || std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
    std::is_same_v<T, std::nullptr_t> || (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>);
}  // namespace detail

/// How `Data::from` converts a `T`: a static `convert(const T&) -> Data`. Specialize it for
/// types of your own; the library's cover whatever `Data` converts from implicitly, and
/// `std::vector`, `std::map` and `std::unordered_map` with string keys and `std::optional`
/// of convertible values.
template <class T, class Enable = void>
struct DataConversion;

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

    /// An item, or a member's value, in the initializer lists of `array`, `list` and
    /// `object`: anything `Data` converts from (defined below `Data`).
    class Element;
    /// A member in the initializer list of `object`: a key and an `Element`.
    using Field = std::pair<std::string, Element>;

    /// A null value.
    Data() noexcept : node_(nullptr) {}
    Data(Data&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    Data& operator=(Data&& other) noexcept;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    // Inline, so that the many values left empty by a move cost no call.
    ~Data() {
        if (node_) release(node_);
    }

    /// Implicit conversions, so that values read naturally in initializer lists, `set` and
    /// `push_back`. A string literal is always a `String`, never a `Boolean`: only `bool`
    /// itself makes a boolean, and a pointer of any other kind converts to nothing.
    Data(std::nullptr_t) noexcept : node_(nullptr) {}  // NOLINT: implicit on purpose
    Data(const char* text) : Data(text ? string(text) : Data()) {}  // NOLINT
    Data(std::string_view text) : Data(string(std::string(text))) {}  // NOLINT
    Data(std::string text) : Data(string(std::move(text))) {}  // NOLINT
    template <class T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
    Data(T value) noexcept : Data(boolean(value)) {}  // NOLINT
    /// Throws `Exception` for an unsigned value above the signed 64-bit range.
    template <class T, std::enable_if_t<detail::isDataInteger<T>, int> = 0>
    Data(T value) : Data(fromInteger(value)) {}  // NOLINT
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    Data(T value) : Data(floating(static_cast<double>(value))) {}  // NOLINT

    /// Values of each kind; containers take ownership of their items.
    static Data null() noexcept { return Data(); }
    static Data string(std::string value);
    static Data list(std::vector<Data> items = {});
    static Data object(ObjectMap members = {});
    static Data array(std::vector<Data> items = {});
    /// Containers from initializer lists: `Data::object({{"name", "Ada"}, {"age", 36},
    /// {"tags", Data::array({"x", "y"})}})`. Members keep the order they are written in; a
    /// repeated key keeps the last value, in the place of the first.
    static Data list(std::initializer_list<Element> items);
    static Data array(std::initializer_list<Element> items);
    static Data object(std::initializer_list<Field> members);
    /// `value` converted by `DataConversion<T>`: for example a `std::vector<std::string>`
    /// becomes an array of strings, a `std::map<std::string, int>` an object in key order,
    /// an empty `std::optional` null.
    template <class T>
    static Data from(const T& value) {
        return DataConversion<T>::convert(value);
    }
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
    /// The same, to change the member in place. A value loaded by `fromJSON` or `fromYAML`
    /// is stored compactly for reading; the first mutable access converts it once to the
    /// form that can change, so it may throw `std::bad_alloc`.
    Data* find(const std::string& key) { return find(std::string_view(key)); }
    Data* find(std::string_view key);
    Data* find(const char* key) { return find(std::string_view(key)); }
    /// Item `index` of an `Array` or a `List`; null past the end or for any other kind.
    const Data* at(std::size_t index) const noexcept;
    Data* at(std::size_t index);
    /// The member `key` of an `Object`, set to null first when it is absent. Throws
    /// `Exception` on any other kind.
    Data& operator[](std::string_view key);
    Data& operator[](const std::string& key) { return (*this)[std::string_view(key)]; }
    Data& operator[](const char* key) { return (*this)[std::string_view(key)]; }
    /// Sets member `key` of an `Object`; a repeated key keeps the last value.
    /// Throws `Exception` on any other kind.
    void set(std::string key, Data value);
    /// Appends to an `Array` or a `List`; throws `Exception` on any other kind.
    void push_back(Data value);

    /// A deep copy: every container and string is copied. A lambda's callable is shared by
    /// the copies, which is safe because a call never changes it.
    Data clone() const;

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
    // A loaded tree made ready for change (see `find`).
    void thaw();
    // Frees what a non-empty value holds.
    static void release(detail::DataNode* node) noexcept;
    static Data fromSigned(std::int64_t value) { return integer(value); }
    static Data fromUnsigned(std::uint64_t value);
    template <class T>
    static Data fromInteger(T value) {
        if constexpr (std::is_signed_v<T>)
            return fromSigned(static_cast<std::int64_t>(value));
        else
            return fromUnsigned(static_cast<std::uint64_t>(value));
    }

    friend struct detail::DataNode;

    // A heap node, null for Null, or (low bit set) an integer held in the pointer itself.
    detail::DataNode* node_;
};

class Data::Element {
public:
    template <class T, std::enable_if_t<std::is_constructible_v<Data, T&&>, int> = 0>
    Element(T&& value) : value_(std::forward<T>(value)) {}  // NOLINT: implicit on purpose

    /// The value, moved out; an initializer list hands out its elements as const.
    Data take() const noexcept { return std::move(value_); }

private:
    mutable Data value_;
};

template <class T>
struct DataConversion<T, std::enable_if_t<detail::isDataScalar<T>>> {
    static Data convert(const T& value) { return Data(value); }
};

template <>
struct DataConversion<Data> {
    static Data convert(const Data& value) { return value.clone(); }
};

template <class T, class Allocator>
struct DataConversion<std::vector<T, Allocator>> {
    static Data convert(const std::vector<T, Allocator>& items) {
        std::vector<Data> values;
        values.reserve(items.size());
        for (const auto& item : items) values.push_back(Data::from(static_cast<const T&>(item)));
        return Data::array(std::move(values));
    }
};

template <class T>
struct DataConversion<std::optional<T>> {
    static Data convert(const std::optional<T>& value) { return value ? Data::from(*value) : Data(); }
};

namespace detail {
template <class Map>
Data objectFromMap(const Map& members) {
    Data object = Data::object();
    for (const auto& member : members) object.set(member.first, Data::from(member.second));
    return object;
}
}  // namespace detail

/// In the map's own order: sorted for `std::map`, the table's for `std::unordered_map`.
template <class T, class Compare, class Allocator>
struct DataConversion<std::map<std::string, T, Compare, Allocator>> {
    static Data convert(const std::map<std::string, T, Compare, Allocator>& members) {
        return detail::objectFromMap(members);
    }
};

template <class T, class Hash, class Equal, class Allocator>
struct DataConversion<std::unordered_map<std::string, T, Hash, Equal, Allocator>> {
    static Data convert(const std::unordered_map<std::string, T, Hash, Equal, Allocator>& members) {
        return detail::objectFromMap(members);
    }
};

}  // namespace quorlane
