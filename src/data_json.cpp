// JSON text to Data: the parser's events build the tree directly, under the parse limits.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "json_config.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"

namespace quorlane {

namespace {

using Json = nlohmann::json;

/// The running account of one conversion; the counters only grow, so each limit holds for
/// the whole document.
struct ParseBudget {
    const Data::ParseLimits* limits;
    const char* prefix;
    std::uint64_t nodes;
    std::uint64_t stringBytes;
    std::uint64_t containerEntries;

    [[noreturn]] void fail(const char* suffix) const { throw Exception(std::string(prefix) + suffix); }

    void chargeContainerEntry() {
        if (containerEntries >= limits->maxContainerEntries) fail(" container entry limit exceeded");
        ++containerEntries;
    }

    void chargeStringBytes(std::uint64_t n) {
        if (stringBytes > limits->maxStringBytes || limits->maxStringBytes - stringBytes < n)
            fail(" string byte limit exceeded");
        stringBytes += n;
    }
};

/// Nesting is bounded by this ceiling whatever the limits say: 256 levels.
constexpr std::size_t maxOpenContainers = 255;

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

/// Checks the shape of a floating number's text and normalises its decimal separator;
/// false for a text without fraction or exponent (an integer too large for 64 bits).
bool normaliseFloatingText(std::string& s) {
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

}  // namespace

class Data::JSONDataBuilder : public nlohmann::json_sax<Json> {
public:
    explicit JSONDataBuilder(const ParseLimits& limits) : budget{&limits, "JSON", 0, 0, 0} {}

    bool null() override {
        Data value = Data::null();
        beginValue();
        addValue(std::move(value));
        return true;
    }
    bool boolean(bool b) override {
        Data value = Data::boolean(b);
        beginValue();
        addValue(std::move(value));
        return true;
    }
    bool number_integer(number_integer_t i) override {
        Data value = Data::integer(i);
        beginValue();
        addValue(std::move(value));
        return true;
    }
    bool number_unsigned(number_unsigned_t u) override {
        beginValue();
        if (u > static_cast<number_unsigned_t>(INT64_MAX))
            throw Exception("JSON integer is outside the supported range");
        addValue(Data::integer(static_cast<std::int64_t>(u)));
        return true;
    }
    bool number_float(number_float_t value, const string_t& text) override {
        beginValue();
        std::string s = text;
        if (!normaliseFloatingText(s)) throw Exception("JSON integer is outside the supported range");
        if (!std::isfinite(value)) throw Exception("Invalid JSON floating-point value");
        budget.chargeStringBytes(s.size());
        addValue(Data::parsedFloating(value, std::move(s)));
        return true;
    }
    bool string(string_t& s) override {
        beginValue();
        budget.chargeStringBytes(s.size());
        addValue(Data::string(std::move(s)));
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        beginValue();
        frames.push_back(Frame{Data::object(), std::nullopt});
        return true;
    }
    bool key(string_t& k) override {
        if (frames.empty() || frames.back().value.type() != Type::Object || frames.back().pendingKey)
            return false;
        budget.chargeContainerEntry();
        budget.chargeStringBytes(k.size());
        frames.back().pendingKey = std::move(k);
        return true;
    }
    bool end_object() override { return endContainer(Type::Object); }
    bool start_array(std::size_t) override {
        beginValue();
        frames.push_back(Frame{Data::array(), std::nullopt});
        return true;
    }
    bool end_array() override { return endContainer(Type::Array); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        throw Exception("Invalid JSON data at byte " + std::to_string(position) + ": " + ex.what());
    }

    Data takeResult() {
        if (!result || !frames.empty()) throw Exception("Invalid JSON data");
        Data value = std::move(*result);
        result.reset();
        return value;
    }

private:
    struct Frame {
        Data value;
        std::optional<std::string> pendingKey;
    };

    void beginValue() {
        if (!frames.empty() && frames.back().value.type() == Type::Array)
            budget.chargeContainerEntry();
        const std::size_t depth = frames.size();
        if (depth > maxOpenContainers || depth >= budget.limits->maxDepth)
            budget.fail(" nesting limit exceeded");
        if (budget.nodes >= budget.limits->maxNodes) budget.fail(" node count limit exceeded");
        ++budget.nodes;
    }

    void addValue(Data v) {
        if (frames.empty()) {
            if (result) throw Exception("Invalid JSON data");
            result.emplace(std::move(v));
            return;
        }
        Frame& frame = frames.back();
        switch (frame.value.type()) {
            case Type::Array: frame.value.push_back(std::move(v)); return;
            case Type::Object:
                if (!frame.pendingKey) throw Exception("Invalid JSON data");
                frame.value.set(std::move(*frame.pendingKey), std::move(v));
                frame.pendingKey.reset();
                return;
            default: throw Exception("Invalid JSON data");
        }
    }

    bool endContainer(Type kind) {
        if (frames.empty() || frames.back().value.type() != kind || frames.back().pendingKey)
            return false;
        Data value = std::move(frames.back().value);
        frames.pop_back();
        addValue(std::move(value));
        return true;
    }

    ParseBudget budget;
    std::vector<Frame> frames;
    std::optional<Data> result;
};

Data Data::parseJSON(std::string_view text, const ParseLimits& limits) {
    JSONDataBuilder builder(limits);
    bool ok;
    try {
        ok = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                             nlohmann::detail::input_format_t::json, true, false);
    } catch (const nlohmann::detail::exception& e) {
        throw Exception(std::string("Invalid JSON data: ") + e.what());
    }
    if (!ok) throw Exception("Invalid JSON data");
    return builder.takeResult();
}

Data Data::fromJSON(std::string_view text, const ParseLimits& limits) {
    if (text.size() > limits.maxInputBytes) throw Exception("JSON input byte limit exceeded");
    return parseJSON(text, limits);
}

}  // namespace quorlane
