// The JSON event handler that builds Data straight from the parser's events, under the
// parse limits. Internal: the library's JSON loader and its white-box tests use it.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "data_arena.hpp"
#include "data_node.hpp"
#include "json_config.hpp"
#include "parse_budget.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"

namespace quorlane {

namespace detail {
using Json = nlohmann::json;

inline bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

/// Checks the shape of a floating number's text and normalises its decimal separator;
/// false for a text without fraction or exponent (an integer too large for 64 bits).
inline bool normaliseFloatingText(std::string& s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && s[i] == '-') ++i;
    std::size_t digits = i;
    while (i < n && isDigit(s[i])) ++i;
    if (i == digits) return false;
    if (i == n) return false;
    if (s[i] != 'e' && s[i] != 'E') {
        s[i] = '.';
        ++i;
        digits = i;
        while (i < n && isDigit(s[i])) ++i;
        if (i == digits) return false;
        if (i == n) return true;
    }
    if (s[i] != 'e' && s[i] != 'E') return false;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    digits = i;
    while (i < n && isDigit(s[i])) ++i;
    return i != digits && i == n;
}

}  // namespace detail

// Containers are built when they close: their items wait on two stacks shared by the
// whole parse, so each array or object is made at its exact size, in the tree's arena.
class Data::JSONDataBuilder final : public nlohmann::json_sax<detail::Json> {
public:
    explicit JSONDataBuilder(const ParseLimits& limits)
        : arena(std::make_unique<detail::DataArena>()), budget{&limits, "JSON", 0, 0, 0} {}

    bool null() override {
        beginValue();
        addValue(Data::null());
        return true;
    }
    bool boolean(bool b) override {
        beginValue();
        addValue(Data::boolean(b));
        return true;
    }
    bool number_integer(number_integer_t i) override {
        beginValue();
        addValue(arena->integer(i));
        return true;
    }
    bool number_unsigned(number_unsigned_t u) override {
        beginValue();
        if (u > static_cast<number_unsigned_t>(INT64_MAX))
            throw Exception("JSON integer is outside the supported range");
        addValue(arena->integer(static_cast<std::int64_t>(u)));
        return true;
    }
    bool number_float(number_float_t value, const string_t& text) override { return numberFloat(value, text); }
    bool numberFloat(double value, std::string_view text) {
        beginValue();
        scratch.assign(text);
        if (!detail::normaliseFloatingText(scratch)) throw Exception("JSON integer is outside the supported range");
        if (!std::isfinite(value)) throw Exception("Invalid JSON floating-point value");
        budget.chargeStringBytes(scratch.size());
        addValue(arena->floating(value, scratch));
        return true;
    }
    bool string(string_t& s) override { return stringValue(s); }
    bool stringValue(std::string_view s) {
        beginValue();
        budget.chargeStringBytes(s.size());
        addValue(arena->string(s));
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        beginValue();
        frames.push_back(Frame{Type::Object, members.size(), nullptr});
        return true;
    }
    bool key(string_t& k) override { return keyValue(k); }
    bool keyValue(std::string_view k) {
        if (frames.empty() || frames.back().kind != Type::Object || frames.back().pendingKey) return false;
        budget.chargeContainerEntry();
        budget.chargeStringBytes(k.size());
        frames.back().pendingKey = arena->key(k);
        return true;
    }
    bool end_object() override { return endContainer(Type::Object); }
    bool start_array(std::size_t) override {
        beginValue();
        frames.push_back(Frame{Type::Array, items.size(), nullptr});
        return true;
    }
    bool end_array() override { return endContainer(Type::Array); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        throw Exception("Invalid JSON data at byte " + std::to_string(position) + ": " + ex.what());
    }

    Data takeResult() {
        if (!hasResult || !frames.empty()) throw Exception("Invalid JSON data");
        hasResult = false;
        return detail::DataArena::adoptRoot(std::move(arena), std::move(result));
    }

private:
    struct Frame {
        Type kind;
        std::size_t first;  // where this container's items start on its stack
        const detail::ArenaString* pendingKey;
    };

    void beginValue() {
        if (!frames.empty() && frames.back().kind == Type::Array) budget.chargeContainerEntry();
        budget.chargeNode(frames.size());
    }

    void addValue(Data v) {
        if (frames.empty()) {
            if (hasResult) throw Exception("Invalid JSON data");
            result = std::move(v);
            hasResult = true;
            return;
        }
        Frame& frame = frames.back();
        if (frame.kind == Type::Array) {
            items.push_back(std::move(v));
            return;
        }
        if (!frame.pendingKey) throw Exception("Invalid JSON data");
        members.push_back(detail::PendingMember{frame.pendingKey, std::move(v)});
        frame.pendingKey = nullptr;
    }

    bool endContainer(Type kind) {
        if (frames.empty() || frames.back().kind != kind || frames.back().pendingKey) return false;
        const std::size_t first = frames.back().first;
        frames.pop_back();
        if (kind == Type::Array) {
            Data array = arena->items(Type::Array, items.data() + first, items.size() - first);
            items.resize(first);
            addValue(std::move(array));
        } else {
            // Every member reaches the object in document order; a repeated key keeps the last value.
            Data object = arena->object(members.data() + first, members.size() - first);
            members.resize(first);
            addValue(std::move(object));
        }
        return true;
    }

    // First, so that it goes last: the values below are words of its nodes.
    std::unique_ptr<detail::DataArena> arena;
    detail::ParseBudget budget;
    std::vector<Frame> frames;
    std::vector<Data> items;
    std::vector<detail::PendingMember> members;
    std::string scratch;  // a floating number's text, normalised
    // The root value once complete (a Data is null when empty, so a flag says whether one
    // arrived: a null root is a root too).
    Data result;
    bool hasResult = false;
};

}  // namespace quorlane
